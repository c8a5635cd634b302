#include "kept/show_record.h"

#include <cstdio>

namespace vk {

namespace {
// FNV-1a over the rows of pixels given by `row`, then the palette.
template <class Row>
std::uint64_t hash_of(Row&& row, const Palette& palette) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    auto add = [&hash](std::uint8_t byte) { hash = (hash ^ byte) * 0x100000001b3ULL; };
    for (int y = 0; y < Screen::kHeight; ++y) {
        const std::uint8_t* pixels = row(y);
        for (int x = 0; x < Screen::kWidth; ++x) add(pixels[x]);
    }
    for (const auto& c : palette) {
        add(c.red);
        add(c.green);
        add(c.blue);
    }
    return hash;
}
}  // namespace

std::uint64_t picture_hash(const Screen& screen) {
    return hash_of([&](int y) { return screen.row(y); }, screen.palette());
}

std::uint64_t picture_hash(const std::uint8_t* pixels, const Palette& palette) {
    return hash_of([&](int y) { return &pixels[static_cast<std::size_t>(y) * Screen::kWidth]; }, palette);
}

float seed_of(const ShowRecord& record) {
    const bool first_kept = !record.waits.empty() && record.waits.front().wait == 1;
    return timer_value(record.start_time_of_day + (first_kept ? record.waits.front().at : 0));
}

std::string hex64(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace vk
