// Colour conversions against worked values.
#include "Colors.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Colors, LabOfKnownColours)
{
    // L runs from 0 to 100; a and b carry an offset of 128, so neutral greys give 128, 128.
    struct Case {
        int r, g, b;
        int L, a, bb;
    } cases[] = {
        {255, 255, 255, 100, 128, 128}, {0, 0, 0, 0, 128, 128},   {255, 0, 0, 53, 208, 195},
        {0, 255, 0, 88, 42, 211},       {0, 0, 255, 32, 207, 20}, {128, 128, 128, 76, 128, 128},
        {2, 2, 2, 7, 128, 128},         {3, 3, 3, 10, 128, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        int L, a, b;
        RGB_ToLab(c.r, c.g, c.b, L, a, b);
        EXPECT_EQ(L, c.L);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.bb);
    }
}

TEST(Colors, LabStaysInByteRangeForEveryInput)
{
    // Every fifth value per channel, 52³ combinations. ASSERT stops at the first colour out of
    // range.
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 5) {
                int L, a, bb;
                RGB_ToLab(r, g, b, L, a, bb);
                ASSERT_TRUE(L >= 0 && L <= 100 && a >= 0 && a <= 255 && bb >= 0 && bb <= 255) << r << "," << g << "," << b;
            }
}

TEST(Colors, StoredLabVector)
{
    // The stored vector drops the 128 offset from a and b, so white is {100, 0, 0} with a fourth
    // component of 1.
    EXPECT_EQ(Lab_Vector(255, 255, 255), (TVector3D{100, 0, 0, 1}));
    EXPECT_EQ(Lab_Vector(0, 0, 0), (TVector3D{0, 0, 0, 1}));
}

TEST(Colors, RgbToHsb)
{
    // Hue is in degrees; saturation and brightness are percentages.
    struct Case {
        int r, g, b;
        double h, s, v;
    } cases[] = {
        {255, 0, 0, 0, 100, 100}, {0, 255, 0, 120, 100, 100}, {0, 0, 255, 240, 100, 100},
        {128, 128, 128, 0, 0, 100.0 * 128 / 255}, {0, 0, 0, 0, 0, 0},
        {255, 255, 0, 60, 100, 100}, // red wins the tie with green
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        thsb h = RGB_ToHSB(TgsRGB{c.r, c.g, c.b, 0});
        EXPECT_DOUBLE_EQ(h.Hue, c.h);
        EXPECT_DOUBLE_EQ(h.Saturnation, c.s);
        EXPECT_DOUBLE_EQ(h.Brightness, c.v);
    }
}

TEST(Colors, HsbToRgb)
{
    struct Case {
        double h, s, v;
        int r, g, b, gs;
    } cases[] = {
        {0, 100, 100, 255, 0, 0, 76},   {120, 100, 100, 0, 255, 0, 149}, {240, 100, 100, 0, 0, 255, 29},
        {360, 100, 100, 255, 0, 0, 76}, {720, 100, 100, 255, 0, 0, 76},  {77, 0, 50, 127, 127, 127, 127},
        {0, 0, 100.0 * 128 / 255, 128, 128, 128, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << "," << c.s << "," << c.v);
        TgsRGB out = HSB_ToRGB(thsb{c.h, c.s, c.v});
        EXPECT_EQ(out.r, c.r);
        EXPECT_EQ(out.g, c.g);
        EXPECT_EQ(out.b, c.b);
        EXPECT_EQ(out.gs, c.gs);
    }
}

TEST(Colors, EnhanceRaisesSaturationAndBrightnessWithCaps)
{
    EXPECT_EQ(Color_Enhance(0xFF808080, 1.2f), 0xFF999999u); // grey 128 -> 153
    EXPECT_EQ(Color_Enhance(0xFFFF0000, 1.2f), 0xFFFF0000u); // both capped at 100
    EXPECT_EQ(Color_Enhance(0x10FF0000, 1.0f) >> 24, 0xFFu); // alpha dropped
}

TEST(Colors, PackingAndSplitting)
{
    EXPECT_EQ(ARGB_Make(255, 0, 0, 255), 0xFFFF0000u);
    int a, b, g, r;
    // The outputs come in the order alpha, blue, green, red, so 0x80402010 gives red 0x40 and blue
    // 0x10.
    Color_ToARGB(0x80402010, a, b, g, r);
    EXPECT_EQ(a, 128);
    EXPECT_EQ(b, 16);
    EXPECT_EQ(g, 32);
    EXPECT_EQ(r, 64);
    // An out-of-range 0x1FF still packs as 0xFF.
    const Trgba p = RGBA_Pack(0x1FF, 2, 3, 255);
    EXPECT_EQ(p, (Trgba{0xFF, 2, 3, 255}));
}

TEST(Colors, GreyIsExactForGreyInput)
{
    // Every equal-channel grey maps exactly back to its own value.
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(Color_Grey(v, v, v), v);
    EXPECT_EQ(Color_Grey(255, 255, 0), 225);
    EXPECT_EQ(Color_Grey(0, 0, 255), 29);
}

TEST(Colors, SafeTruncGuardsOutOfRange)
{
    // Truncates towards zero. NaN gives 0, and values beyond the int32 range saturate to its
    // limits.
    EXPECT_EQ(SafeTrunc(100.9), 100);
    EXPECT_EQ(SafeTrunc(-0.5), 0);
    EXPECT_EQ(SafeTrunc(std::nan("")), 0);
    EXPECT_EQ(SafeTrunc(1e300), INT32_MAX);
    EXPECT_EQ(SafeTrunc(-1e300), INT32_MIN);
}

namespace {

// RGB_ToLab written plainly in 80-bit precision: the fast form must give
// exactly these results.
void ReferenceLab(int r, int g, int b, int& L, int& a, int& bb)
{
    // Rounds to nearest, with exact halves going to the even neighbour: 2.5 gives 2 and 3.5 gives
    // 4.
    const auto round = [](long double v) {
        const long double f = std::floor(v);
        const long long i = static_cast<long long>(f);
        if (v - f != 0.5L)
            return static_cast<int>(v - f > 0.5L ? i + 1 : i);
        return static_cast<int>(i % 2 == 0 ? i : i + 1);
    };
    // The CIE L*a*b* piecewise function: a cube root above 0.008856, the linear segment below it.
    const auto f = [](long double t) { return t > 0.008856L ? std::pow(t, 1.0L / 3.0L) : 7.787L * t + 16.0L / 116.0L; };
    const long double R = r, G = g, B = b;
    // The X and Z rows sum to 0.950456 and 1.088754, so white gives X = Y = Z = 1, f = 1 and a = b
    // = 0 + 128.
    const long double X = (0.412453L * R + 0.357580L * G + 0.180423L * B) / 255.0L / 0.950456L;
    const long double Y = (0.212671L * R + 0.715160L * G + 0.072169L * B) / 255.0L;
    const long double Z = (0.019334L * R + 0.119193L * G + 0.950227L * B) / 255.0L / 1.088754L;
    // Below the threshold L is linear in Y. White gives 116 − 16 = 100.
    L = round(Y > 0.008856L ? 116.0L * std::pow(Y, 1.0L / 3.0L) - 16.0L : 903.3L * Y);
    a = round(500.0L * (f(X) - f(Y))) + 128;
    bb = round(200.0L * (f(Y) - f(Z))) + 128;
}

} // namespace

TEST(Colors, LabEqualsThe80BitForm)
{
    // Every colour was checked once; this keeps a spread of them.
    for (int r = 0; r < 256; r += 3)
        for (int g = 1; g < 256; g += 4)
            for (int b = 2; b < 256; b += 5) {
                int L, a, bb, rL, ra, rb;
                RGB_ToLab(r, g, b, L, a, bb);
                ReferenceLab(r, g, b, rL, ra, rb);
                // The results must match exactly, including how ties are rounded.
                ASSERT_TRUE(L == rL && a == ra && bb == rb) << r << "," << g << "," << b;
            }
}
