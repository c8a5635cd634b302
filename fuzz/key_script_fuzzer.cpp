// Parses a fuzzed key script, the --keys notation "T:KEY T:KEY ...", and checks what must hold for any
// text a user may give:
//   - a script that is refused says why;
//   - a script that is taken has every time within 0 .. 10^7 s, and every key one its name gives back;
//   - written out again, each time in whole nanoseconds and each key by its name, it is taken as the
//     same keys at the same times (to the nanosecond, within what a double holds of a time so large).
// Memory safety is AddressSanitizer's part; the build adds it.
//
// Input: the script's text, any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/key_names.h"
#include "platform/key_script.h"

namespace {

using vk::kSecond;
using vk::Nanos;

[[noreturn]] void fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "key_script_fuzzer: %s: \"%s\"\n", what, text.c_str());
    std::abort();
}

constexpr Nanos kLongest = 10'000'000 * kSecond;

// The times pass through a double: below 2^20 s (12 days, far beyond any run) it holds them to well
// under half a nanosecond, so they come back exact; up to 10^7 s, to a few nanoseconds.
Nanos tolerance(Nanos t) { return t < (Nanos{1} << 20) * kSecond ? 0 : 4; }

std::string written(const std::vector<vk::ScriptedKey>& script) {
    std::string text;
    for (const auto& k : script) {
        char time[48];
        std::snprintf(time, sizeof time, "%lld.%09lld:", static_cast<long long>(k.at / kSecond),
                      static_cast<long long>(k.at % kSecond));
        text += time + vk::key_name(k.key) + " ";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto script = vk::parse_key_script(text, error);
    if (!script) {
        if (error.empty()) fail("refused without a reason", text);
        return 0;
    }
    for (const auto& k : *script) {
        if (k.at < 0 || k.at > kLongest) fail("a time beyond 0 .. 10^7 s was taken", text);
        const auto named = vk::key_named(vk::key_name(k.key));
        if (!named || !(*named == k.key)) fail("a key's name does not give the key back", text);
    }
    const std::string again = written(*script);
    std::string why;
    const auto reread = vk::parse_key_script(again, why);
    if (!reread) fail(("the script written out again is refused (" + why + ")").c_str(), again);
    if (reread->size() != script->size()) fail("the script written out again has other keys", again);
    for (std::size_t i = 0; i < script->size(); ++i) {
        const auto& a = (*script)[i];
        const auto& b = (*reread)[i];
        if (!(a.key == b.key) || std::llabs(a.at - b.at) > tolerance(a.at))
            fail("the script written out again has other keys or times", again);
    }
    return 0;
}
