// Everything the show draws with and reads from: the screen, text, keyboard, clock, tone and random
// services, over one host. It also keeps the show's pace: each drawing call costs time on the show's clock
// (pace.h), and the picture is presented at the show's own sync points.
//
// Presenting. A picture is shown only when something changed, never more often than the display
// refreshes, and where the show stands on a finished picture: a pause, a key wait, a wait on the clock, or
// a poll in a scene that does not pause between its frames. Where frames pause (the saucer's), a poll comes
// after the saucer was taken down, so it does not present; and a long stretch of drawing presents once 1/30
// s has gone by without a present. So the saucer is always shown whole, and every scene at 30 or more
// pictures a second.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "platform/screen.h"

namespace vk {

class Platform {
public:
    // `fixed_seed`, when given, replaces every seed the show asks for, so a tool can pin a run's pictures.
    explicit Platform(Host& host, std::optional<float> fixed_seed = std::nullopt);

    // ---- Graphics screen.
    void set_screen_mode();  // changes nothing when the screen is already in graphics mode
    void clear_screen();
    void set_pixel(float x, float y, std::int16_t colour);
    std::int16_t point_colour(float x, float y);
    void draw_line(float x1, float y1, float x2, float y2, std::int16_t colour);
    void fill_box(float x1, float y1, float x2, float y2, std::int16_t colour);
    void draw_ellipse(float cx, float cy, float radius, std::int16_t colour, float aspect = 1.0f);
    void draw_ellipse(float cx, float cy, float radius, std::int16_t colour, Arc arc, float aspect = 1.0f);
    void flood_fill(float x, float y, std::int16_t colour);
    void capture_image(float x1, float y1, float x2, float y2, ImageBuffer& buffer);
    void put_image(float x, float y, const ImageBuffer& buffer, PutMode mode);
    void set_palette_entry(std::int16_t attribute, std::int32_t value);
    void reset_palette();

    // ---- Text on the 80 x 30 grid of 8 x 16 cells, rows and columns counted from 1.
    void set_text_colour(std::int16_t colour);
    void locate(std::int16_t row, std::int16_t column);
    void print_text(std::string_view text, bool line_end);

    // ---- Keyboard: key strings, oldest first, one per call.
    std::string poll_key();
    std::string wait_key();

    // ---- Clock, tone, random numbers.
    // Seconds since local midnight, in ticks of 1/18.2 s. A reading with nothing drawn since the previous
    // reading lets the show's clock run on to its next tick first: the caller is waiting on the clock, and
    // this keeps a loop of bare readings, such as the title's clock wait, from spinning through millions
    // of equal values. Any other reading only lets the host catch up.
    float timer_seconds();
    void tone(float frequency, float duration_ticks);  // silent: only keeps calls that far apart
    void seed_random(float seed);
    float random_unit();

    // ---- For the show's end, tools and tests.
    void finish();  // presents what is not yet shown
    const Screen& screen() const { return screen_; }
    Nanos now() const { return clock_; }
    std::size_t pending_keys() const { return keys_.size(); }

private:
    void charge(Nanos cost);
    // Where the show reaches the host: in the middle of drawing, at a poll or clock read, or where it stands
    // still on a finished picture (a pause or a wait).
    enum class SyncPoint { Drawing, Poll, Settled };
    void sync(SyncPoint point);
    void wait_settled(Nanos deadline, bool wake_on_key);
    void present_if_due(SyncPoint point);
    void present();
    Nanos time_of_day() const { return host_.start_time_of_day() + clock_; }

    Host& host_;
    Screen screen_;
    KeyRing keys_;
    Random random_;
    std::optional<float> fixed_seed_;
    bool graphics_mode_ = false;
    int text_row_ = 1, text_column_ = 1;
    std::int16_t text_colour_ = 15;

    Nanos clock_ = 0;           // the show's clock, from 0 at its start
    Nanos last_sync_ = 0;       // when the host last caught up
    Nanos last_present_ = 0;    // when the picture was last presented
    Nanos tone_end_ = 0;        // when the latest tone stops sounding
    Nanos last_pause_ = -kSecond;  // when the latest tone started
    std::uint64_t work_ = 0;    // drawing calls so far
    std::uint64_t work_at_timer_read_ = ~0ULL;  // work_ at the latest clock read
    Nanos refresh_;
};

// A wait on the show's clock, as every time limit of the show is: it starts from a timer_seconds reading
// and is over once more than `limit` seconds have passed since then (strictly more). The clock starts
// again from 0 at midnight; the day is taken out of the difference, so a wait that spans midnight still
// ends after its time. Each check reads the clock once, so a loop of bare checks lets the clock run a
// tick a check (see timer_seconds).
class ClockWait {
public:
    ClockWait(Platform& io, float limit) : io_(io), start_(io.timer_seconds()), limit_(limit) {}
    float elapsed();
    bool over() { return elapsed() > limit_; }

private:
    Platform& io_;
    float start_;
    float limit_;
};

}  // namespace vk
