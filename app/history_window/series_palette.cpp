#include "app/history_window/series_palette.h"

#include <algorithm>
#include <cmath>

namespace app {
namespace {

// The first of each set is the blue the chart of one number has always drawn.
// On light: then Okabe and Ito's vermillion, bluish green, reddish purple and
// black (their orange, sky blue and yellow stand out too little from white),
// and violet, brown and navy, picked as far from the rest as the
// deficiencies leave them while keeping 3:1 on white.
constexpr Rgb kOnLight[kMostLines] = {{0x1A, 0x56, 0xB8}, {0xD5, 0x5E, 0x00}, {0x00, 0x9E, 0x73}, {0xCC, 0x79, 0xA7},
                                      {0x00, 0x00, 0x00}, {0x88, 0x00, 0xFF}, {0x66, 0x33, 0x11}, {0x11, 0x22, 0x88}};
// On dark: then the palette's orange, bluish green, vermillion, reddish
// purple, its blue made lighter (it reads 2.7:1 on a dark theme's grey),
// yellow, and white for its black.
constexpr Rgb kOnDark[kMostLines] = {{0x6C, 0xB4, 0xFF}, {0xE6, 0x9F, 0x00}, {0x00, 0x9E, 0x73}, {0xD5, 0x5E, 0x00},
                                     {0xCC, 0x79, 0xA7}, {0x3D, 0x7F, 0xE0}, {0xF0, 0xE4, 0x42}, {0xFF, 0xFF, 0xFF}};

constexpr double kLeastContrast = 3.0;  // what graphics need to be seen, by the same guidelines

double Linear(int channel) {
    const double s = std::clamp(channel, 0, 255) / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

Rgb Towards(Rgb from, Rgb to, double share) {
    const auto mix = [&](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * share)); };
    return {mix(from.red, to.red), mix(from.green, to.green), mix(from.blue, to.blue)};
}

}  // namespace

double Luminance(Rgb colour) {
    return 0.2126 * Linear(colour.red) + 0.7152 * Linear(colour.green) + 0.0722 * Linear(colour.blue);
}

double ContrastRatio(Rgb a, Rgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<Rgb> SeriesPalette(Rgb background) {
    // Where white and black stand out equally: the lighter side takes the light set.
    const bool dark = ContrastRatio(background, {255, 255, 255}) > ContrastRatio(background, {0, 0, 0});
    const Rgb* set = dark ? kOnDark : kOnLight;
    const Rgb extreme = dark ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
    std::vector<Rgb> palette;
    for (std::size_t i = 0; i < kMostLines; ++i) {
        Rgb colour = set[i];
        // A twentieth at a time: as little of its hue given up as the background asks.
        for (int step = 1; step <= 20 && ContrastRatio(colour, background) < kLeastContrast; ++step)
            colour = Towards(set[i], extreme, step / 20.0);
        palette.push_back(colour);
    }
    return palette;
}

}  // namespace app
