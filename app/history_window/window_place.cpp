#include "app/history_window/window_place.h"

#include <algorithm>
#include <optional>

namespace app {
namespace {

ScreenBox Grown(const ScreenBox& box, int by) { return {box.x - by, box.y - by, box.width + 2 * by, box.height + 2 * by}; }

// x (or y) of a frame of `size` clamped so that it lies inside [from, to).
int Inside(int at, int size, int from, int to) { return std::max(from, std::min(at, to - size)); }

}  // namespace

bool ScreenBox::Intersects(const ScreenBox& other) const { return Overlap(other).Area() > 0; }

ScreenBox ScreenBox::Overlap(const ScreenBox& other) const {
    const int left = std::max(x, other.x), top = std::max(y, other.y);
    const int right = std::min(Right(), other.Right()), bottom = std::min(Bottom(), other.Bottom());
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

ScreenBox FitOnto(const ScreenBox& workArea, ScreenBox frame) {
    frame.width = std::min(frame.width, workArea.width);
    frame.height = std::min(frame.height, workArea.height);
    frame.x = Inside(frame.x, frame.width, workArea.x, workArea.Right());
    frame.y = Inside(frame.y, frame.height, workArea.y, workArea.Bottom());
    return frame;
}

ScreenBox PlaceBeside(const BesideRequest& r) {
    const ScreenBox& work = r.workArea;
    const ScreenBox& main = r.main;
    const int wishedW = std::min(r.wishedWidth, work.width), wishedH = std::min(r.wishedHeight, work.height);
    const int leastW = r.shrink ? std::min(r.leastWidth, wishedW) : wishedW;
    const int leastH = r.shrink ? std::min(r.leastHeight, wishedH) : wishedH;

    // Beside: each side's room, the window cut to it, level with the main window.
    std::optional<ScreenBox> best;
    const auto consider = [&](const ScreenBox& box) {
        if (!best || box.Area() > best->Area()) best = box;
    };
    const int levelY = Inside(main.y, wishedH, work.y, work.Bottom());
    const int levelX = Inside(main.x, wishedW, work.x, work.Right());
    if (const int room = work.Right() - (main.Right() + r.gap); room >= leastW)
        consider({main.Right() + r.gap, levelY, std::min(wishedW, room), wishedH});
    if (const int room = main.x - r.gap - work.x; room >= leastW) {
        const int width = std::min(wishedW, room);
        consider({main.x - r.gap - width, levelY, width, wishedH});
    }
    if (const int room = work.Bottom() - (main.Bottom() + r.gap); room >= leastH)
        consider({levelX, main.Bottom() + r.gap, wishedW, std::min(wishedH, room)});
    if (const int room = main.y - r.gap - work.y; room >= leastH) {
        const int height = std::min(wishedH, room);
        consider({levelX, main.y - r.gap - height, wishedW, height});
    }
    if (best) return *best;

    // No room beside: every place on the screen worth trying, the one that
    // hides least of the main window and nothing of keepClear; of two that
    // hide as much, the larger. First at sizes from the least to the wished;
    // where none of those leaves keepClear uncovered (a screen hardly larger
    // than the main window), at the room left beside keepClear.
    std::vector<int> xs = {work.x, work.Right(), main.x - r.gap, main.Right() + r.gap};
    std::vector<int> ys = {work.y, work.Bottom(), main.y, main.y - r.gap, main.Bottom() + r.gap};
    std::vector<int> roomWidths, roomHeights;
    for (const ScreenBox& k : r.keepClear) {
        xs.insert(xs.end(), {k.x - r.gap, k.Right() + r.gap});
        ys.insert(ys.end(), {k.y - r.gap, k.Bottom() + r.gap});
        roomWidths.insert(roomWidths.end(), {k.x - r.gap - work.x, work.Right() - (k.Right() + r.gap)});
        roomHeights.insert(roomHeights.end(), {k.y - r.gap - work.y, work.Bottom() - (k.Bottom() + r.gap)});
    }
    // roomy: the larger frame first, then the one hiding less; else the other
    // way round. covering: keepClear may be covered, as little of it as can be.
    const auto search = [&](const std::vector<int>& widths, const std::vector<int>& heights, bool roomy,
                            bool covering = false) {
        long long bestHidden = 0, bestCovered = 0;
        for (int width : widths)
            for (int height : heights) {
                if (width <= 0 || height <= 0) continue;
                for (int x : xs)
                    for (int y : ys)
                        // Each edge as the left or the right, the top or the bottom.
                        for (int corner = 0; corner < 4; ++corner) {
                            ScreenBox box{corner & 1 ? x - width : x, corner & 2 ? y - height : y, std::min(width, wishedW),
                                          std::min(height, wishedH)};
                            box = FitOnto(work, box);
                            long long covered = 0;
                            for (const ScreenBox& k : r.keepClear) covered += box.Overlap(Grown(k, r.gap)).Area();
                            if (covered > 0 && !covering) continue;
                            const long long hidden = box.Overlap(main).Area();
                            const bool better =
                                !best || covered < bestCovered ||
                                (covered == bestCovered &&
                                 (roomy ? box.Area() > best->Area() || (box.Area() == best->Area() && hidden < bestHidden)
                                        : hidden < bestHidden || (hidden == bestHidden && box.Area() > best->Area())));
                            if (better) {
                                best = box;
                                bestHidden = hidden;
                                bestCovered = covered;
                            }
                        }
            }
    };
    search({wishedW, leastW}, {wishedH, leastH}, false);
    if (best) return *best;
    if (!r.shrink) search({wishedW}, {wishedH}, false, true);
    if (best) return *best;
    // Below the least size: as large as the room beside keepClear allows (half
    // the least at the smallest), up to the least.
    const auto usable = [](std::vector<int>& sizes, int least) {
        for (int& size : sizes) size = std::min(size, least);
        std::erase_if(sizes, [&](int size) { return size < least / 2; });
        sizes.push_back(least);
    };
    usable(roomWidths, leastW);
    usable(roomHeights, leastH);
    search(roomWidths, roomHeights, true);
    if (best) return *best;
    // Nothing on this screen leaves keepClear uncovered: the least size, in
    // the bottom corner away from the main window's middle.
    const bool right = main.x + main.width / 2 < work.x + work.width / 2;
    return FitOnto(work, {right ? work.Right() - leastW : work.x, work.Bottom() - leastH, leastW, leastH});
}

}  // namespace app
