#pragma once
// Where the history window goes, worked out without the toolkit: beside the
// main window where the screen has room for it, else where it hides the least
// of the main window, and never over the controls the user types and clicks in.

#include <vector>

namespace app {

// A rectangle in the toolkit's (logical) pixels of the screen: x, y its top left.
struct ScreenBox {
    int x = 0, y = 0, width = 0, height = 0;
    int Right() const { return x + width; }    // one past the last column
    int Bottom() const { return y + height; }  // one past the last row
    long long Area() const { return width > 0 && height > 0 ? static_cast<long long>(width) * height : 0; }
    bool Intersects(const ScreenBox& other) const;
    ScreenBox Overlap(const ScreenBox& other) const;  // empty (Area 0) when they do not meet
    bool operator==(const ScreenBox&) const = default;
};

struct BesideRequest {
    ScreenBox workArea;               // the screen less its panels
    ScreenBox main;                   // the main window's frame
    std::vector<ScreenBox> keepClear; // never covered: the number box and the query button
    int wishedWidth = 720, wishedHeight = 560;  // the frame the window would like
    int leastWidth = 340, leastHeight = 320;    // the least frame its controls still work in
    int gap = 8;                      // kept between the windows, and around keepClear
    // False: the wished size comes first (what the window opens to show):
    // where no place of that size leaves keepClear uncovered, the one that
    // covers the least of it, rather than a smaller frame.
    bool shrink = true;
};

// The frame for the window: the wished size cut to the work area. Beside the
// main window (right, left, below, above: the side with room for the most of
// it) when one has room for the least size; else, of the places on the screen
// that leave keepClear uncovered, the one that hides the least of the main
// window, at the least size when that hides less (unless shrink is false).
ScreenBox PlaceBeside(const BesideRequest& request);

// A kept frame put back on the work area: no larger than it, moved inside it.
ScreenBox FitOnto(const ScreenBox& workArea, ScreenBox frame);

}  // namespace app
