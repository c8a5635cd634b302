#include "platform/platform.h"

#include <algorithm>

#include "platform/font.h"
#include "platform/pace.h"

namespace vk {

namespace {
constexpr int kTextColumns = 80;
constexpr int kTextRows = 30;
}  // namespace

Platform::Platform(Host& host, std::optional<float> fixed_seed)
    : host_(host), fixed_seed_(fixed_seed), refresh_(std::max<Nanos>(host.refresh_period(), 1)) {}

// ---- Pace and presenting.

void Platform::charge(Nanos cost) {
    clock_ += cost;
    ++work_;
    if (clock_ - last_sync_ >= 2 * refresh_) sync(SyncPoint::Drawing);
}

void Platform::sync(SyncPoint point) {
    // Only a poll reads the keys; a picture due here is shown through present, which the host times.
    const Nanos reached = point == SyncPoint::Poll ? host_.wait_until(clock_, clock_, keys_, false)
                                                   : host_.pass_time(clock_, clock_, keys_);
    clock_ = std::max(clock_, reached);
    last_sync_ = clock_;
    present_if_due(point);
}

void Platform::present_if_due(SyncPoint point) {
    if (!screen_.changed()) return;
    // A poll ends a finished frame in a scene that draws without pausing; where frames pause, the picture
    // at a poll may be half taken down, so there only the pauses present.
    const bool pausing = clock_ - last_pause_ < 2 * refresh_;
    const bool ready = point == SyncPoint::Settled || (point == SyncPoint::Poll && !pausing);
    const Nanos due = last_present_ + (ready ? refresh_ : 2 * refresh_);
    if (clock_ < due) return;
    present();
}

void Platform::present() {
    host_.present(screen_, clock_);
    screen_.mark_presented();
    last_present_ = clock_;
}

void Platform::wait_settled(Nanos deadline, bool wake_on_key) {
    for (;;) {
        sync(SyncPoint::Settled);
        if (wake_on_key && !keys_.empty()) return;
        if (clock_ >= deadline) return;
        // Wake for the next refresh if the picture still has to be shown.
        Nanos until = deadline;
        if (screen_.changed()) until = std::min(until, last_present_ + refresh_);
        const Nanos reached = wake_on_key ? host_.wait_until(clock_, until, keys_, true)
                                          : host_.pass_time(clock_, until, keys_);
        clock_ = std::max(clock_, reached);
    }
}

void Platform::finish() {
    sync(SyncPoint::Settled);
    if (screen_.changed()) present();  // the last picture, whenever it is due
}

// ---- Graphics screen.

void Platform::set_screen_mode() {
    if (graphics_mode_) return;
    graphics_mode_ = true;
    charge(pace::copied(screen_.clear()));
    screen_.reset_palette();
    text_row_ = text_column_ = 1;
    text_colour_ = 15;
}

void Platform::clear_screen() { charge(pace::copied(screen_.clear())); }

void Platform::set_pixel(float x, float y, std::int16_t colour) {
    charge(pace::plotted(screen_.set_pixel(x, y, colour)));
}

std::int16_t Platform::point_colour(float x, float y) {
    charge(pace::kCall);
    return static_cast<std::int16_t>(screen_.point_colour(x, y));
}

void Platform::draw_line(float x1, float y1, float x2, float y2, std::int16_t colour) {
    charge(pace::plotted(screen_.draw_line(x1, y1, x2, y2, colour)));
}

void Platform::fill_box(float x1, float y1, float x2, float y2, std::int16_t colour) {
    charge(pace::copied(screen_.fill_box(x1, y1, x2, y2, colour)));
}

void Platform::draw_ellipse(float cx, float cy, float radius, std::int16_t colour, float aspect) {
    charge(pace::plotted(screen_.draw_ellipse(cx, cy, radius, colour, aspect)));
}

void Platform::draw_ellipse(float cx, float cy, float radius, std::int16_t colour, Arc arc, float aspect) {
    charge(pace::plotted(screen_.draw_ellipse(cx, cy, radius, colour, arc, aspect)));
}

void Platform::flood_fill(float x, float y, std::int16_t colour) {
    charge(pace::plotted(screen_.flood_fill(x, y, colour)));
}

void Platform::capture_image(float x1, float y1, float x2, float y2, ImageBuffer& buffer) {
    charge(pace::copied(screen_.capture_image(x1, y1, x2, y2, buffer)));
}

void Platform::put_image(float x, float y, const ImageBuffer& buffer, PutMode mode) {
    charge(pace::copied(screen_.put_image(x, y, buffer, mode)));
}

void Platform::set_palette_entry(std::int16_t attribute, std::int32_t value) {
    screen_.set_palette_entry(attribute, value);
    charge(pace::kCall);
}

void Platform::reset_palette() {
    screen_.reset_palette();
    charge(pace::kCall);
}

// ---- Text.

void Platform::set_text_colour(std::int16_t colour) { text_colour_ = colour; }

void Platform::locate(std::int16_t row, std::int16_t column) {
    text_row_ = row;
    text_column_ = column;
}

void Platform::print_text(std::string_view text, bool line_end) {
    int pixels = 0;
    for (const char c : text) {
        // Cells past the grid are not drawn: the show never prints there, and nothing wraps or scrolls.
        if (text_row_ >= 1 && text_row_ <= kTextRows && text_column_ >= 1 && text_column_ <= kTextColumns)
            pixels += screen_.draw_glyph(8 * (text_column_ - 1), 16 * (text_row_ - 1), glyph_for(c), text_colour_);
        ++text_column_;
    }
    if (line_end) {
        ++text_row_;
        text_column_ = 1;
    }
    charge(pace::copied(pixels));
}

// ---- Keyboard.

std::string Platform::poll_key() {
    sync(SyncPoint::Poll);
    const auto key = keys_.pop();
    return key ? key->str() : std::string{};
}

std::string Platform::wait_key() {
    for (;;) {
        wait_settled(kForever, true);
        if (const auto key = keys_.pop()) return key->str();
    }
}

// ---- Clock, tone, random numbers.

float Platform::timer_seconds() {
    if (work_ == work_at_timer_read_) {
        // Nothing was drawn since the last reading: the caller is waiting on the clock. Let time pass to
        // the next tick instead of spinning through millions of equal readings.
        wait_settled(next_tick_time(time_of_day()) - host_.start_time_of_day(), false);
    } else {
        sync(SyncPoint::Poll);
    }
    work_at_timer_read_ = work_;
    return timer_value(time_of_day());
}

float ClockWait::elapsed() {
    constexpr float kSecondsPerDay = static_cast<float>(kDay / kSecond);
    const float seconds = io_.timer_seconds() - start_;
    return seconds < 0 ? seconds + kSecondsPerDay : seconds;
}

void Platform::tone(float /*frequency*/, float duration_ticks) {
    // No sound is made; a tone only has to wait for the previous one to end.
    wait_settled(tone_end_, false);
    last_pause_ = clock_;
    tone_end_ = clock_ + ticks_duration(duration_ticks);
}

void Platform::seed_random(float seed) { random_.seed(fixed_seed_.value_or(seed)); }

float Platform::random_unit() { return random_.unit(); }

}  // namespace vk
