#include "kept/show_record.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "translation/translation.h"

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

std::string lower_hex(std::uint64_t value, std::size_t digits) {
    std::string text(digits, '0');
    for (std::size_t i = text.size(); i-- > 0; value >>= 4) text[i] = "0123456789abcdef"[value & 15];
    return text;
}

std::string seed_text(float seed) {
    // The float is m / 2^shift exactly; its digits are m * 10^places / 2^shift, rounded half to even.
    int exponent = 0;
    const float fraction = std::frexp(seed, &exponent);
    const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 24));
    const int shift = 24 - exponent;
    if (m == 0) return "0";
    // No timer reads outside this; a file with an empty seed would be refused when read, not misread.
    if (!(seed >= 1e-3f && seed < 1e5f)) return std::string();
    // The integer part's digits, or where the first significant digit stands (0.5: 0, 0.05: -1), exactly.
    int whole_digits = 0;
    const std::uint64_t one = std::uint64_t{1} << shift;
    if (m >= one) {
        for (std::uint64_t whole = m >> shift; whole != 0; whole /= 10) ++whole_digits;
    } else {
        for (std::uint64_t v = m; v < one; v *= 10) --whole_digits;
        ++whole_digits;
    }
    const int places = 9 - whole_digits;
    std::uint64_t scaled = m;
    for (int i = 0; i < places; ++i) scaled *= 10;
    const std::uint64_t half = std::uint64_t{1} << (shift - 1), rest = scaled & ((half << 1) - 1);
    scaled >>= shift;
    if (rest > half || (rest == half && (scaled & 1) != 0)) ++scaled;
    std::string digits = std::to_string(scaled);
    const auto after = static_cast<std::size_t>(places);
    if (digits.size() <= after) digits.insert(0, after + 1 - digits.size(), '0');
    digits.insert(digits.size() - after, 1, '.');
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
    return digits;
}

namespace {

// A file's words for the values of one enumeration, both ways; `fallback` is the word for a value the
// table lacks, which no value of the enumeration is.
template <class Value, std::size_t N>
struct WordTable {
    std::pair<Value, std::string_view> entries[N];
    std::string_view fallback;

    constexpr std::string_view word(Value value) const {
        for (const auto& [v, w] : entries)
            if (v == value) return w;
        return fallback;
    }
    constexpr std::optional<Value> named(std::string_view word) const {
        for (const auto& [v, w] : entries)
            if (w == word) return v;
        return std::nullopt;
    }
};

constexpr WordTable<ShowEnding, 8> kEndingWords{
    {{ShowEnding::End, "end"}, {ShowEnding::Quit, "quit"}, {ShowEnding::Closed, "closed"},
     {ShowEnding::WindowLost, "window lost"}, {ShowEnding::Signal, "signal"}, {ShowEnding::NewShow, "new show"},
     {ShowEnding::Limit, "limit"}, {ShowEnding::Astray, "astray"}},
    "quit"};
constexpr WordTable<StopPoint, 3> kStopWords{
    {{StopPoint::None, "none"}, {StopPoint::Wait, "wait"}, {StopPoint::Present, "present"}}, "none"};

}  // namespace

std::string_view ending_word(ShowEnding ending) { return kEndingWords.word(ending); }
std::optional<ShowEnding> ending_named(std::string_view word) { return kEndingWords.named(word); }
std::string_view stop_point_word(StopPoint point) { return kStopWords.word(point); }
std::optional<StopPoint> stop_point_named(std::string_view word) { return kStopWords.named(word); }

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
