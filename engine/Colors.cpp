#include "Colors.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

int32_t SafeTrunc(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

Trgba RGBA_Pack(int r, int g, int b, int a)
{
    return Trgba{static_cast<uint8_t>(r & 0xFF), static_cast<uint8_t>(g & 0xFF), static_cast<uint8_t>(b & 0xFF),
                 static_cast<uint8_t>(a & 0xFF)};
}

TAlphaColor ARGB_Make(int r, int g, int b, int a)
{
    // Shifted and added, not masked: callers pass bytes.
    return static_cast<TAlphaColor>((static_cast<uint32_t>(a) << 24) + (static_cast<uint32_t>(r) << 16) +
                                    (static_cast<uint32_t>(g) << 8) + static_cast<uint32_t>(b));
}

void Color_ToARGB(TAlphaColor c, int& a, int& b, int& g, int& r)
{
    a = static_cast<int>((c >> 24) & 0xFF);
    r = static_cast<int>((c >> 16) & 0xFF);
    g = static_cast<int>((c >> 8) & 0xFF);
    b = static_cast<int>(c & 0xFF);
}

namespace {

// Rounds to the nearest integer, halves to the even neighbour.
int RoundHalfEven(long double v)
{
    long double f = std::floor(v);
    long double diff = v - f;
    long long i = static_cast<long long>(f);
    if (diff > 0.5L)
        return static_cast<int>(i + 1);
    if (diff < 0.5L)
        return static_cast<int>(i);
    return static_cast<int>((i % 2 == 0) ? i : i + 1);
}

long double LabF(long double t)
{
    if (t > 0.008856L)
        return std::pow(t, 1.0L / 3.0L);
    return 7.787L * t + 16.0L / 116.0L;
}

// The conversion at 80-bit precision, the form every result must match.
void ExactLab(int r, int g, int b, int& L, int& a, int& bb)
{
    const long double R = r, G = g, B = b;
    const long double X = (0.412453L * R + 0.357580L * G + 0.180423L * B) / 255.0L / 0.950456L;
    const long double Y = (0.212671L * R + 0.715160L * G + 0.072169L * B) / 255.0L;
    const long double Z = (0.019334L * R + 0.119193L * G + 0.950227L * B) / 255.0L / 1.088754L;
    long double l;
    if (Y > 0.008856L)
        l = 116.0L * std::pow(Y, 1.0L / 3.0L) - 16.0L;
    else
        l = 903.3L * Y;
    L = RoundHalfEven(l);
    const long double fy = LabF(Y);
    a = RoundHalfEven(500.0L * (LabF(X) - fy)) + 128;
    bb = RoundHalfEven(200.0L * (fy - LabF(Z))) + 128;
}

// The double-precision form below stays within 1e-12 of the 80-bit one; a
// value further than this from a threshold or a rounding boundary therefore
// decides and rounds exactly as the 80-bit value would.
constexpr double Margin = 1e-9;
constexpr double LabThreshold = 0.008856;

bool NearHalf(double v)
{
    return std::fabs(v - std::floor(v) - 0.5) < Margin;
}

// The cube root of t from 0.0088 to 2 (the range of the colour ratios),
// within a few units of the last place: a first guess from halving the
// exponent's bits, then three Halley steps. Far inside the margin above,
// and several times faster than the library's.
double CubeRoot(double t)
{
    uint64_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    bits = bits / 3 + 0x2A9F7893782DA1CEull;
    double y;
    std::memcpy(&y, &bits, sizeof y);
    for (int k = 0; k < 3; ++k) {
        const double y3 = y * y * y;
        y = y * (y3 + 2 * t) / (2 * y3 + t);
    }
    return y;
}

double FastLabF(double t)
{
    return t > LabThreshold ? CubeRoot(t) : 7.787 * t + 16.0 / 116.0;
}

void ComputeLab(int r, int g, int b, int& L, int& a, int& bb)
{
    // D65 white, the bytes taken as linear light (no gamma). The results are
    // those of the 80-bit form (ExactLab), whose pow is slow: the double form
    // decides wherever it safely can.
    const double R = r, G = g, B = b;
    const double X = (0.412453 * R + 0.357580 * G + 0.180423 * B) / 255.0 / 0.950456;
    const double Y = (0.212671 * R + 0.715160 * G + 0.072169 * B) / 255.0;
    const double Z = (0.019334 * R + 0.119193 * G + 0.950227 * B) / 255.0 / 1.088754;
    const auto nearThreshold = [](double t) { return std::fabs(t - LabThreshold) < Margin; };
    if (nearThreshold(X) || nearThreshold(Y) || nearThreshold(Z)) {
        ExactLab(r, g, b, L, a, bb);
        return;
    }
    const double fx = FastLabF(X), fy = FastLabF(Y), fz = FastLabF(Z);
    const double l = Y > LabThreshold ? 116.0 * fy - 16.0 : 903.3 * Y;
    const double av = 500.0 * (fx - fy);
    const double bv = 200.0 * (fy - fz);
    if (NearHalf(l) || NearHalf(av) || NearHalf(bv)) {
        ExactLab(r, g, b, L, a, bb);
        return;
    }
    L = static_cast<int>(std::floor(l + 0.5));
    a = static_cast<int>(std::floor(av + 0.5)) + 128;
    bb = static_cast<int>(std::floor(bv + 0.5)) + 128;
}

// The last conversions of each thread, by colour: neighbouring areas of a
// picture often share their mean colours, and a conversion costs far more
// than a look-up. An entry holds the colour (24 bits, the top byte 1 while
// it holds one) and L, a and b as bytes.
struct TLabCache {
    static constexpr int Size = 4096;
    uint32_t key[Size] = {};
    uint8_t lab[Size][3] = {};
};

} // namespace

void RGB_ToLab(int r, int g, int b, int& L, int& a, int& bb)
{
    if ((r | g | b) & ~0xFF) {
        ComputeLab(r, g, b, L, a, bb);
        return;
    }
    thread_local TLabCache cache;
    const uint32_t colour = (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    const uint32_t slot = ((colour * 0x9E3779B1u) >> 20) & (TLabCache::Size - 1);
    if (cache.key[slot] == (colour | 0x01000000u)) {
        L = cache.lab[slot][0];
        a = cache.lab[slot][1];
        bb = cache.lab[slot][2];
        return;
    }
    ComputeLab(r, g, b, L, a, bb);
    if (L >= 0 && L <= 255 && a >= 0 && a <= 255 && bb >= 0 && bb <= 255) {
        cache.key[slot] = colour | 0x01000000u;
        cache.lab[slot][0] = static_cast<uint8_t>(L);
        cache.lab[slot][1] = static_cast<uint8_t>(a);
        cache.lab[slot][2] = static_cast<uint8_t>(bb);
    }
}

TVector3D Lab_Vector(int r, int g, int b)
{
    int L, a, bb;
    RGB_ToLab(r, g, b, L, a, bb);
    return TVector3D{static_cast<float>(L), static_cast<float>(a - 128), static_cast<float>(bb - 128), 1.0f};
}

void ColorInfo15_Set(TColorInfo15& c, int r, int g, int b)
{
    c.rgb = ARGB_Make(r, g, b, 255);
    c.Lab = Lab_Vector(r, g, b);
    c.rgba = RGBA_Pack(r, g, b, 255);
}

thsb RGB_ToHSB(const TgsRGB& c)
{
    const double r = c.r, g = c.g, b = c.b;
    const double mx = std::max({r, g, b});
    const double mn = std::min({r, g, b});
    const double d = mx - mn;
    const double s = (mx == 0) ? 0.0 : d * 255.0 / mx;
    double hue = 0;
    if (s != 0) {
        if (r == mx)
            hue = 60.0 * (g - b) / d + 360.0;
        else if (g == mx)
            hue = 60.0 * (b - r) / d + 120.0;
        else
            hue = 60.0 * (r - g) / d + 240.0;
    }
    while (hue >= 360.0)
        hue -= 360.0;
    while (hue < 0)
        hue += 360.0;
    thsb out;
    out.Hue = hue;
    out.Saturnation = 100.0 * s / 255.0;
    out.Brightness = 100.0 * mx / 255.0;
    return out;
}

int32_t Color_Grey(int32_t r, int32_t g, int32_t b)
{
    // Exact in integers: the float form turns grey 128 into 127.
    return (299 * r + 587 * g + 114 * b) / 1000;
}

TgsRGB HSB_ToRGB(const thsb& c)
{
    const double h = c.Hue / 360.0;
    const double s = c.Saturnation / 100.0;
    const double v = c.Brightness / 100.0;
    TgsRGB out;
    if (s == 0) {
        const int32_t grey = SafeTrunc(255.0 * v);
        out.r = out.g = out.b = grey;
    } else {
        const double h6 = (h - std::floor(h)) * 6.0;
        const double f = h6 - std::floor(h6);
        const double p = v * (1.0 - s);
        const double q = v * (1.0 - s * f);
        const double t = v * (1.0 - s * (1.0 - f));
        double rr, gg, bb;
        switch (SafeTrunc(h6)) {
        case 0: rr = v; gg = t; bb = p; break;
        case 1: rr = q; gg = v; bb = p; break;
        case 2: rr = p; gg = v; bb = t; break;
        case 3: rr = p; gg = q; bb = v; break;
        case 4: rr = t; gg = p; bb = v; break;
        default: rr = v; gg = p; bb = q; break;
        }
        out.r = SafeTrunc(255.0 * rr);
        out.g = SafeTrunc(255.0 * gg);
        out.b = SafeTrunc(255.0 * bb);
    }
    out.gs = Color_Grey(out.r, out.g, out.b);
    return out;
}

TAlphaColor Color_Enhance(TAlphaColor c, float factor)
{
    int a, b, g, r;
    Color_ToARGB(c, a, b, g, r);
    thsb hsb = RGB_ToHSB(TgsRGB{r, g, b, 0});
    hsb.Saturnation = std::min(100.0, hsb.Saturnation * factor);
    hsb.Brightness = std::min(100.0, hsb.Brightness * factor);
    const TgsRGB out = HSB_ToRGB(hsb);
    return ARGB_Make(out.r, out.g, out.b, 255);
}
