// Buffers that take turns on show: whichever is written next, after its catch-up it holds the whole
// picture, however the display server hands the buffers back.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "window/buffer_catch_up.h"

namespace vk {
namespace {

constexpr int kW = 64, kH = 48;
using Pixels = std::vector<std::uint32_t>;

void copy_rect(const Pixels& from, Pixels& to, const TargetRect& r) {
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
            to[static_cast<std::size_t>(y * kW + x)] = from[static_cast<std::size_t>(y * kW + x)];
}

// How the server gives buffers back: at once, when the next one goes on show, or two presents later.
enum class Release { AtOnce, OnNextAttach, TwoLater };

struct Case {
    const char* name;
    Release release;
    std::size_t buffers;
    int rects_per_present;  // above BufferCatchUp::kMostRects / buffers, whole copies take over
};

TEST(BufferCatchUp, EachBufferWrittenHoldsTheWholePicture) {
    const Case cases[] = {
        {"released at once, one buffer", Release::AtOnce, 1, 3},
        {"released on the next attach", Release::OnNextAttach, 2, 3},
        {"released on the next attach, three buffers", Release::OnNextAttach, 3, 2},
        {"released two presents later", Release::TwoLater, 3, 4},
        {"many rectangles a present", Release::TwoLater, 3, 40},
    };
    for (const Case& c : cases) {
        std::mt19937 random(7);
        const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        Pixels truth(kW * kH, 0);
        std::vector<Pixels> buffers(c.buffers, Pixels(kW * kH, 0xdeadbeef));  // garbage until caught up
        std::vector<int> busy_until(c.buffers, -1);  // the present after which the server gives it back
        BufferCatchUp catch_up(c.buffers);
        std::size_t shown = c.buffers;  // none yet
        for (int step = 0; step < 200; ++step) {
            std::size_t b = 0;
            while (b < c.buffers && busy_until[b] >= step) ++b;
            ASSERT_LT(b, c.buffers) << c.name << ": no buffer free at step " << step;
            const BufferCatchUp::CatchUp lag = catch_up.take(b);
            if (shown == c.buffers) buffers[b].assign(kW * kH, 0);
            else if (lag.all) buffers[b] = buffers[shown];
            else
                for (const TargetRect& r : lag.rects) copy_rect(buffers[shown], buffers[b], r);
            // This picture's changes, written into the truth and the buffer alike.
            std::vector<TargetRect> written;
            for (int k = 0; k < c.rects_per_present; ++k) {
                TargetRect r{below(kW), below(kH), 1, 1};
                r.w = 1 + below(kW - r.x);
                r.h = 1 + below(kH - r.y);
                const std::uint32_t colour = static_cast<std::uint32_t>(step * 100 + k);
                for (int y = r.y; y < r.y + r.h; ++y)
                    for (int x = r.x; x < r.x + r.w; ++x) truth[static_cast<std::size_t>(y * kW + x)] = colour;
                copy_rect(truth, buffers[b], r);
                written.push_back(r);
            }
            ASSERT_TRUE(buffers[b] == truth) << c.name << ", step " << step;
            catch_up.presented(b, written.data(), written.size());
            switch (c.release) {
            case Release::AtOnce: busy_until[b] = -1; break;
            case Release::OnNextAttach:
                if (shown < c.buffers) busy_until[shown] = -1;
                busy_until[b] = 1 << 30;
                break;
            case Release::TwoLater: busy_until[b] = step + 2; break;
            }
            shown = b;
        }
    }
}

// A buffer made anew, or after a new size, takes all of the picture on show.
TEST(BufferCatchUp, ForgottenBuffersCopyEverything) {
    BufferCatchUp catch_up(2);
    EXPECT_TRUE(catch_up.take(0).all);
    const TargetRect r{1, 2, 3, 4};
    catch_up.presented(0, &r, 1);
    EXPECT_TRUE(catch_up.take(1).all);  // never caught up yet: still everything
    catch_up.presented(1, &r, 1);
    const auto lag = catch_up.take(0);
    EXPECT_FALSE(lag.all);
    EXPECT_EQ(lag.rects, std::vector<TargetRect>{r});
    catch_up.forget();
    EXPECT_TRUE(catch_up.take(0).all);
    EXPECT_TRUE(catch_up.take(1).all);
}

}  // namespace
}  // namespace vk
