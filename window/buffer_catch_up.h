// Which parts of a few buffers that take turns on show lag behind the picture. A display server may read
// a buffer until it gives it back, so a picture that changes a little at a time is written into whichever
// buffer is free; before that, the buffer copies from the one last on show the rectangles presented since
// it was itself last on show. Kept apart from Wayland so it can be checked against a simulation.
#pragma once

#include <cstddef>
#include <vector>

#include "window/picture_scaler.h"

namespace vk {

class BufferCatchUp {
public:
    // Past this many rectangles to catch up, a buffer copies all of itself instead.
    static constexpr std::size_t kMostRects = 64;

    explicit BufferCatchUp(std::size_t buffers) : lag_(buffers) {}

    // What buffer `b` must copy from the one last on show before it is written: all of it, or the
    // rectangles. Afterwards it is taken to be up to date.
    struct CatchUp {
        bool all = false;
        std::vector<TargetRect> rects;
    };
    CatchUp take(std::size_t b) {
        CatchUp out{lag_[b].all, std::move(lag_[b].rects)};
        lag_[b] = {false, {}};
        return out;
    }

    // Buffer `b` went on show with these rectangles written: every other buffer now lacks them.
    void presented(std::size_t b, const TargetRect* rects, std::size_t count) {
        for (std::size_t i = 0; i < lag_.size(); ++i) {
            Lag& other = lag_[i];
            if (i == b || other.all) continue;
            if (other.rects.size() + count > kMostRects) other = {true, {}};
            else other.rects.insert(other.rects.end(), rects, rects + count);
        }
    }

    // Every buffer lacks everything (new buffers, a new size).
    void forget() {
        for (Lag& l : lag_) l = {true, {}};
    }

private:
    struct Lag {
        bool all = true;
        std::vector<TargetRect> rects;
    };
    std::vector<Lag> lag_;
};

}  // namespace vk
