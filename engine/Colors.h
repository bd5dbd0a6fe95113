// Colour records and the conversions between packed colours, byte channels,
// CIE L*a*b* and hue/saturation/brightness.
#pragma once

#include "EngineTypes.h"

#include <cstdint>

struct Trgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
    bool operator==(const Trgba&) const = default;
};

// Reserved block inside every colour record; nothing fills or reads it.
struct THSL {
    float h = 0;
    float s = 0;
    float l = 0;
    bool operator==(const THSL&) const = default;
};

struct TVector3D {
    float X = 0;
    float Y = 0;
    float Z = 0;
    float W = 0;
    bool operator==(const TVector3D&) const = default;
};

// One colour in three forms: L*a*b* (a and b signed), packed ARGB, bytes.
struct TColorInfo15 {
    TVector3D Lab;
    THSL hsl;
    TAlphaColor rgb = 0;
    Trgba rgba;
    bool operator==(const TColorInfo15&) const = default;
};

// Colour statistics of a picture region: the whole region, the four
// quadrants (top-left, top-right, bottom-left, bottom-right) and an 8 x 8
// grid, row by row.
struct TimgColorInfo {
    TColorInfo15 ci1;
    TColorInfo15 ci4[4];
    TColorInfo15 ci64[64];
    bool operator==(const TimgColorInfo&) const = default;
};

constexpr int ColorInfo15Size = 36;    // stored bytes of TColorInfo15
constexpr int ImgColorInfoSize = 2484; // stored bytes of TimgColorInfo

struct thsb {
    double Hue = 0;         // degrees, 0 <= Hue < 360
    double Saturnation = 0; // percent
    double Brightness = 0;  // percent
};

struct TgsRGB {
    int32_t r = 0;
    int32_t g = 0;
    int32_t b = 0;
    int32_t gs = 0; // grey value, filled by HSB_ToRGB
};

struct MyV3 {
    float v1 = 0;
    float v2 = 0;
    float v3 = 0;
};

Trgba RGBA_Pack(int r, int g, int b, int a);
TAlphaColor ARGB_Make(int r, int g, int b, int a);
// Outputs in the order alpha, blue, green, red.
void Color_ToARGB(TAlphaColor c, int& a, int& b, int& g, int& r);
// L 0..100; a and b offset by +128.
void RGB_ToLab(int r, int g, int b, int& L, int& a, int& bb);
thsb RGB_ToHSB(const TgsRGB& c);
TgsRGB HSB_ToRGB(const thsb& c);
TAlphaColor Color_Enhance(TAlphaColor c, float factor);

// The stored Lab vector of a colour: (L, a - 128, b - 128, 1).
TVector3D Lab_Vector(int r, int g, int b);
// Fills rgb (alpha 255), rgba (alpha 255) and Lab of one record from r, g, b.
void ColorInfo15_Set(TColorInfo15& c, int r, int g, int b);

// Grey value Trunc(0.299 r + 0.587 g + 0.114 b) of bytes, computed exactly.
int32_t Color_Grey(int32_t r, int32_t g, int32_t b);

// Truncation toward zero of a float that may be out of range: NaN gives 0,
// values beyond the 32-bit range give its limits.
int32_t SafeTrunc(double v);
