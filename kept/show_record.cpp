#include "kept/show_record.h"

#include <cstdio>
#include <utility>

#include "platform/translation.h"

namespace vk {

namespace {
// FNV-1a over the rows of pixels given by `row`, then the palette.
template <class Row>
std::uint64_t hash_of(Row&& row, const Palette& palette) {
    constexpr std::uint64_t kPrime = 0x100000001b3ULL;
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    auto add = [&hash](std::uint8_t byte) { hash = (hash ^ byte) * kPrime; };
    // The step written out in the pixels' loop: a build for size (the web's) would otherwise call the
    // lambda for every pixel, several times slower.
    for (int y = 0; y < Screen::kHeight; ++y) {
        const std::uint8_t* pixels = row(y);
        for (int x = 0; x < Screen::kWidth; ++x) hash = (hash ^ pixels[x]) * kPrime;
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

namespace {

constexpr std::pair<ShowEnding, std::string_view> kEndingWords[] = {
    {ShowEnding::End, "end"},       {ShowEnding::Quit, "quit"},         {ShowEnding::Closed, "closed"},
    {ShowEnding::WindowLost, "window lost"}, {ShowEnding::Signal, "signal"}, {ShowEnding::NewShow, "new show"},
    {ShowEnding::Limit, "limit"},   {ShowEnding::Astray, "astray"},
};
constexpr std::pair<StopPoint, std::string_view> kStopWords[] = {
    {StopPoint::None, "none"}, {StopPoint::Wait, "wait"}, {StopPoint::Present, "present"}};

}  // namespace

std::string_view ending_word(ShowEnding ending) {
    for (const auto& [e, word] : kEndingWords)
        if (e == ending) return word;
    return "quit";
}

std::optional<ShowEnding> ending_named(std::string_view word) {
    for (const auto& [e, w] : kEndingWords)
        if (w == word) return e;
    return std::nullopt;
}

std::string_view stop_point_word(StopPoint point) {
    for (const auto& [p, word] : kStopWords)
        if (p == point) return word;
    return "none";
}

std::optional<StopPoint> stop_point_named(std::string_view word) {
    for (const auto& [p, w] : kStopWords)
        if (w == word) return p;
    return std::nullopt;
}

std::string record_fault(const ShowRecord& record) {
    if (!record.waits.empty() && record.waits.back().wait > record.wait_count)
        return format(tr("wait %s is after the last wait (%s)"), std::to_string(record.waits.back().wait).c_str(),
                      std::to_string(record.wait_count).c_str());
    if ((record.ended == ShowEnding::End) != (record.stopped_in == StopPoint::None))
        return record.ended == ShowEnding::End ? tr("a show that ran to its end was not stopped anywhere")
                                               : tr("a show stopped before its end was stopped in a wait or a present");
    if (record.stopped_in == StopPoint::Wait && record.wait_count == 0) return tr("a show stopped in a wait had none");
    if (!record.waits.empty() && record.waits.back().at > kLatestKeptTime) return tr("a wait's time is out of range");
    return {};
}

}  // namespace vk
