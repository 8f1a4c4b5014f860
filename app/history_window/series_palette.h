#pragma once
// The colours of several numbers' lines and bars on one chart: eight that
// stay apart for readers with any of the common colour-vision deficiencies
// (after Okabe and Ito's palette), one set for a light background and one for
// a dark, each kept at a contrast of 3:1 or more against the background the
// chart actually has. Worked out without the toolkit.

#include <cstddef>
#include <vector>

namespace app {

struct Rgb {
    int red = 0, green = 0, blue = 0;  // 0 to 255
    bool operator==(const Rgb&) const = default;
};

// How many lines a chart draws at most; more numbers selected are left out, and the chart says so.
inline constexpr std::size_t kMostLines = 8;

// The relative luminance of a colour (0 black to 1 white) and the contrast
// ratio of two (1 to 21), as the accessibility guidelines define them.
double Luminance(Rgb colour);
double ContrastRatio(Rgb a, Rgb b);

// kMostLines colours for lines on `background`: the dark set when it is dark,
// and any colour that would stand out less than 3:1 from it taken towards
// black (on light) or white (on dark) until it does.
std::vector<Rgb> SeriesPalette(Rgb background);

}  // namespace app
