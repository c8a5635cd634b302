// The show's own writing of numbers and words, which the page's module does without the C library's
// printf: each case is set against what printf writes.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "kept/show_record.h"
#include "platform/clock.h"
#include "translation/translation.h"

namespace {

[[gnu::format(printf, 1, 2)]] std::string plain(const char* pattern, ...) {
    std::va_list args;
    va_start(args, pattern);
    std::string out = vk::format_plain(pattern, args);
    va_end(args);
    return out;
}

[[gnu::format(printf, 1, 2)]] std::string by_printf(const char* pattern, ...) {
    std::va_list args;
    va_start(args, pattern);
    char text[256];
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// Each pattern with its arguments, written by both.
#define BOTH(...) EXPECT_EQ(plain(__VA_ARGS__), by_printf(__VA_ARGS__))

TEST(PlainWriting, PlainFormattingWritesWhatPrintfWrites) {
    BOTH("cannot write %s: %s", "kept.json", "No space left on device");
    BOTH("%d %i %d %5d %-5d| %05d %.3d %05d", 0, 42, -7, 42, 42, 42, 7, -42);
    BOTH("%u %lu %llu %zu", 4000000000U, 123456789UL, 18446744073709551615ULL, std::size_t{99});
    BOTH("%lld %lld %ld", -9223372036854775807LL - 1, 9223372036854775807LL, -5L);
    BOTH("%x %X %02x%02x %016llx %08x", 255U, 255U, 0x41U, 0x4bU, 0x0123456789abcdefULL, 0xbeefU);
    BOTH("%hhd %hd %hhu %hu", 300, 70000, 300, 70000);
    BOTH("'%c' expected, %3c|%-3c|", ',', 'x', 'y');
    BOTH("%.3s|%8s|%-8s|%s", "abcdef", "right", "left", "");
    BOTH("100%% of %s", "it");
}

TEST(PlainWriting, PlainFormattingCopiesWhatItCannotWrite) {
    // A float's conversion is left as written, its argument unread (a double passed beside pointers
    // takes a slot of its own in the va_list, so the next string is still found).
    EXPECT_EQ(plain("%s at %.3f, %s", "x", 1.5, "y"), "x at %.3f, y");
}

TEST(PlainWriting, SeedIsWrittenAsPrintfWritesItForEveryTickOfTheDay) {
    // Every timer a show can be seeded from, as the kept show's file writes it.
    std::string mismatch;
    for (vk::Nanos at = 0; at < vk::kDay; at = vk::next_tick_time(at)) {
        const float seed = vk::timer_value(at);
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(seed));
        if (vk::seed_text(seed) != text) {
            mismatch = std::string(text) + " written " + vk::seed_text(seed);
            break;
        }
    }
    EXPECT_EQ(mismatch, "");
    for (const float seed : {0.0f, 0.001f, 0.00123456f, 0.05f, 0.5f, 0.999999f, 9.99999999f, 99999.99f, 1.0f / 3, 12345.678f}) {
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(seed));
        EXPECT_EQ(vk::seed_text(seed), text) << seed;
    }
}

}  // namespace
