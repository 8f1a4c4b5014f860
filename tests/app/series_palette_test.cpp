// The colours of several numbers' lines: on every background a theme gives
// the chart, eight that stand out from it and from each other, as seen with
// normal colour vision and with each of the common deficiencies.

#include "app/history_window/series_palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

double Linear(int channel) {
    const double s = channel / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

// How a colour looks with a deficiency: Machado, Oliveira and Fernandes's
// matrices (2009) at full severity, on linear RGB; none for normal vision.
struct Vision {
    const char* name;
    const Matrix* matrix;
};
constexpr Matrix kProtan = {{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}};
constexpr Matrix kDeutan = {{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}};
constexpr Matrix kTritan = {{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}};
constexpr Vision kVisions[] = {{"normal", nullptr}, {"protanopia", &kProtan}, {"deuteranopia", &kDeutan}, {"tritanopia", &kTritan}};

// CIELAB (D65) of a colour as seen.
std::array<double, 3> Lab(app::Rgb c, const Matrix* seen) {
    std::array<double, 3> rgb = {Linear(c.red), Linear(c.green), Linear(c.blue)};
    if (seen) {
        const std::array<double, 3> in = rgb;
        for (int i = 0; i < 3; ++i)
            rgb[i] = std::clamp((*seen)[i][0] * in[0] + (*seen)[i][1] * in[1] + (*seen)[i][2] * in[2], 0.0, 1.0);
    }
    const double x = (0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2]) / 0.95047;
    const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
    const double z = (0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2]) / 1.08883;
    const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// CIE76 colour difference: about 2.3 is the least a viewer notices side by side.
double Difference(app::Rgb a, app::Rgb b, const Matrix* seen) {
    const auto la = Lab(a, seen), lb = Lab(b, seen);
    return std::hypot(la[0] - lb[0], la[1] - lb[1], la[2] - lb[2]);
}

std::string Hex(app::Rgb c) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", c.red, c.green, c.blue);
    return text;
}

}  // namespace

// Each colour 3:1 or more against the background (what graphics need to be
// seen), and every two apart by 12 or more (five times what one notices) for
// normal vision and each deficiency; the dark set on dark backgrounds.
TEST(SeriesPalette, EightColoursStandOutAndStayApartOnEachTheme) {
    struct Case {
        const char* name;
        app::Rgb background;
        bool dark;
    };
    const Case cases[] = {
        {"white", {255, 255, 255}, false},     {"light theme's list", {0xF6, 0xF5, 0xF4}, false},
        {"light grey", {0xEB, 0xEB, 0xEB}, false}, {"dark theme's list", {0x2D, 0x2D, 0x2D}, true},
        {"darker grey", {0x24, 0x24, 0x24}, true}, {"dark grey", {0x35, 0x35, 0x35}, true},
        {"black (high contrast inverse)", {0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<app::Rgb> palette = app::SeriesPalette(c.background);
        ASSERT_EQ(palette.size(), app::kMostLines);
        for (const app::Rgb& colour : palette) {
            EXPECT_GE(app::ContrastRatio(colour, c.background), 3.0) << Hex(colour);
            EXPECT_EQ(app::Luminance(colour) > app::Luminance(c.background), c.dark) << Hex(colour) << ": the wrong set";
        }
        for (const Vision& vision : kVisions)
            for (std::size_t i = 0; i < palette.size(); ++i)
                for (std::size_t j = i + 1; j < palette.size(); ++j)
                    EXPECT_GE(Difference(palette[i], palette[j], vision.matrix), 12.0)
                        << vision.name << ": " << Hex(palette[i]) << " and " << Hex(palette[j]);
    }
}

// The guidelines' own figures: black on white is 21:1, a colour on itself 1:1.
TEST(SeriesPalette, ContrastAsTheGuidelinesDefineIt) {
    EXPECT_NEAR(app::ContrastRatio({0, 0, 0}, {255, 255, 255}), 21.0, 1e-9);
    EXPECT_NEAR(app::ContrastRatio({0x77, 0x77, 0x77}, {255, 255, 255}), 4.48, 0.01);
    EXPECT_NEAR(app::ContrastRatio({0x12, 0x34, 0x56}, {0x12, 0x34, 0x56}), 1.0, 1e-9);
}
