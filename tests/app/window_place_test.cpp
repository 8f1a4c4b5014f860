// Where the history window goes, before any window: beside the main window
// where the screen has room, else where it hides the least of it, never over
// the number box and the query button, and never off the work area.

#include "app/history_window/window_place.h"

#include <gtest/gtest.h>

#include <ostream>

using app::ScreenBox;

namespace app {
void PrintTo(const ScreenBox& b, std::ostream* out) { *out << b.width << "x" << b.height << "+" << b.x << "+" << b.y; }
}  // namespace app

namespace {

// The main window's frame (308 x 420) and, from the layout, its number box and
// query button below a title of 20 and a border of 1.
app::BesideRequest Around(ScreenBox work, int mainX, int mainY) {
    app::BesideRequest r;
    r.workArea = work;
    r.main = {mainX, mainY, 308, 420};
    r.keepClear = {{mainX + 1 + 83, mainY + 20 + 29, 88, 20}, {mainX + 1 + 184, mainY + 20 + 25, 96, 24}};
    return r;
}

TEST(HistoryWindowPlace, BesideWhereThereIsRoomElseHidingTheLeast) {
    struct Case {
        const char* name;
        app::BesideRequest request;
        bool beside;            // no pixel of the main window hidden
        long long mostHidden;   // else: at most this much of it
    };
    app::BesideRequest kept = Around({0, 0, 1024, 768}, 358, 174);
    kept.wishedWidth = 2000;  // a size kept on a larger screen
    kept.wishedHeight = 1500;
    app::BesideRequest narrow = Around({0, 0, 800, 600}, 246, 90);
    app::BesideRequest panel = Around({0, 32, 1024, 736}, 358, 190);  // a panel along the top
    const Case cases[] = {
        {"1024x768, the main window centred", Around({0, 0, 1024, 768}, 358, 174), true, 0},
        {"1920x1080", Around({0, 0, 1920, 1080}, 806, 330), true, 0},
        {"the main window at the right edge", Around({0, 0, 1024, 768}, 716, 100), true, 0},
        {"the main window at the left edge", Around({0, 0, 1024, 768}, 0, 300), true, 0},
        {"a size kept on a larger screen", kept, true, 0},
        {"a panel along the top", panel, true, 0},
        {"800x600: no room beside", narrow, false, 308LL * 420},
        // GDK_SCALE=2 on 1024 x 768: 512 x 384 logical pixels, a main window taller than that.
        {"512x384, the main window higher than the screen", Around({0, 0, 512, 384}, 102, 0), false, 308LL * 420},
        {"512x384, the main window above the top", Around({0, 0, 512, 384}, 102, -36), false, 308LL * 420},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenBox place = app::PlaceBeside(c.request);
        SCOPED_TRACE(::testing::PrintToString(place));
        const ScreenBox& work = c.request.workArea;
        EXPECT_EQ(place.Overlap(work), place) << "inside the work area";
        EXPECT_GE(place.width, std::min(c.request.leastWidth, work.width / 2));
        EXPECT_GE(place.height, std::min(c.request.leastHeight, work.height / 2));
        for (const ScreenBox& k : c.request.keepClear) EXPECT_FALSE(place.Intersects(k)) << "over the number box or button";
        if (c.beside) {
            EXPECT_EQ(place.Overlap(c.request.main).Area(), 0) << "beside";
        } else {
            EXPECT_LE(place.Overlap(c.request.main).Area(), c.mostHidden);
        }
    }

    // 1024 x 768: to the right, level with the main window, as wide as the room there.
    const ScreenBox right = app::PlaceBeside(Around({0, 0, 1024, 768}, 358, 174));
    EXPECT_EQ(right, (ScreenBox{674, 174, 350, 560}));
    // A large screen: the whole wished size.
    EXPECT_EQ(app::PlaceBeside(Around({0, 0, 1920, 1080}, 806, 330)), (ScreenBox{1122, 330, 720, 560}));
    // No room beside: of the places that leave the box and the button clear, the one hiding least.
    const ScreenBox small = app::PlaceBeside(narrow);
    for (int y = 0; y + 320 <= 600; y += 10)
        for (int x = 0; x + 340 <= 800; x += 10) {
            const ScreenBox other{x, y, 340, 320};
            bool clear = true;
            for (const ScreenBox& k : narrow.keepClear)
                clear = clear && !other.Intersects({k.x - 8, k.y - 8, k.width + 16, k.height + 16});
            if (clear) {
                EXPECT_LE(small.Overlap(narrow.main).Area(), other.Overlap(narrow.main).Area()) << ::testing::PrintToString(other);
            }
        }
}

// Opened the first time, the size that shows its content comes first: beside
// where there is room for all of it, else at that size where it covers the
// least of the box and the button, then hides the least of the main window.
TEST(HistoryWindowPlace, TheOpeningSizeComesFirst) {
    struct Case {
        const char* name;
        ScreenBox work;
        int mainX, mainY, width, height;
        bool beside, clear;  // no pixel of the main window hidden; none of the box and the button
    };
    const Case cases[] = {
        {"1920x1080: beside", {0, 0, 1920, 1080}, 806, 330, 798, 540, true, true},
        {"1024x768: below the box and the button", {0, 0, 1024, 768}, 358, 174, 960, 500, false, true},
        {"1366x768", {0, 0, 1366, 768}, 529, 174, 960, 500, false, true},
        {"512x384: the whole screen", {0, 0, 512, 384}, 102, 0, 512, 384, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::BesideRequest r = Around(c.work, c.mainX, c.mainY);
        r.wishedWidth = c.width;
        r.wishedHeight = c.height;
        r.shrink = false;
        const ScreenBox place = app::PlaceBeside(r);
        SCOPED_TRACE(::testing::PrintToString(place));
        EXPECT_EQ(place.width, std::min(c.width, c.work.width)) << "never narrower";
        EXPECT_EQ(place.height, std::min(c.height, c.work.height)) << "never lower";
        EXPECT_EQ(place.Overlap(c.work), place) << "inside the work area";
        EXPECT_EQ(place.Overlap(r.main).Area() == 0, c.beside);
        long long covered = 0;
        for (const ScreenBox& k : r.keepClear) covered += place.Overlap(k).Area();
        EXPECT_EQ(covered == 0, c.clear);
    }
}

// A kept frame comes back onto the work area: no larger, and inside it.
TEST(HistoryWindowPlace, AKeptFrameFitsTheWorkArea) {
    struct Case {
        const char* name;
        ScreenBox kept, want;
    };
    const ScreenBox work{0, 32, 1024, 736};
    const Case cases[] = {
        {"as it was", {40, 50, 800, 600}, {40, 50, 800, 600}},
        {"off the right", {900, 50, 800, 600}, {224, 50, 800, 600}},
        {"under the panel", {10, -20, 300, 300}, {10, 32, 300, 300}},
        {"larger than the screen", {-50, -50, 3000, 2000}, {0, 32, 1024, 736}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::FitOnto(work, c.kept), c.want);
    }
}

}  // namespace
