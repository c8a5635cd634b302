// Plays the whole show on the headless host from a fuzzed time of day, seed and key script, and checks
// what must hold whatever the viewer types and whenever the show starts:
//   - the keyboard buffer never holds more than its capacity, and the clock never runs backwards;
//   - the scenes begin and end in the show's order, each once, and the flight leaves the landscape as
//     it found it;
//   - every pixel holds an attribute 0..15 and every palette component is 0..63;
//   - a script that ends with enough "B" presses to end every wait always plays the show to its end.
// Memory safety of every drawing is AddressSanitizer's part; the build adds it.
//
// Input layout (every byte string is a valid input):
//   byte 0       flags: bit 0 appends the finishing tail, bits 1-2 choose how the start time is read
//   bytes 1-4    start time of day
//   bytes 5-8    seed, the raw bits of a single
//   then events of 3 bytes [delay, kind, value]:
//     delay      < 200: delay x 10 ms; 200..254: (delay - 199) s; 255: no delay
//     kind & 3   0: a key the show tests or a near miss of one, by value; 1: the character `value`
//                (0 gives a key without any code); 2: the extended key with scan code `value`;
//                3: the previous key again, value + 1 times at the same instant (a flood)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless_host.h"
#include "platform/platform.h"
#include "show/show.h"

namespace {

using vk::kSecond;
using vk::Key;
using vk::KeyRing;
using vk::Nanos;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "show_fuzzer: invariant broken: %s\n", what);
    std::abort();
}

// The keys the show compares against, and keys that differ from one of them by a little.
const Key kInteresting[] = {
    Key::character('?'), Key::character('B'), Key::character('b'), Key::character(vk::code::kEscape),
    Key::extended(vk::scan::kLeft), Key::extended(vk::scan::kRight), Key::extended(vk::scan::kUp),
    Key::extended(vk::scan::kDown), Key::character('x'), Key::character(' '), Key::unmapped(),
    Key::extended(vk::code::kEscape), Key::extended('B'), Key::extended('?'), Key::character(75),
    Key::character(77), Key::extended(0xff), Key::character(static_cast<char>(0xff)),
};

struct Input {
    bool finish = false;
    Nanos start = 0;
    float seed = 0;
    std::vector<vk::ScriptedKey> keys;
    Nanos last_key = 0;
};

std::uint32_t read_u32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Keys typed over at most this much show time, and at most this many of them, keep one run short.
constexpr Nanos kLongestScript = 30 * kSecond;
constexpr std::size_t kMostKeys = 20000;

Input decode(const std::uint8_t* data, std::size_t size) {
    Input in;
    std::uint8_t header[9] = {};
    std::memcpy(header, data, size < sizeof header ? size : sizeof header);
    in.finish = header[0] & 1;
    const std::uint32_t start = read_u32(header + 1);
    switch ((header[0] >> 1) & 3) {
        case 0: in.start = static_cast<Nanos>(start % 8'640'000) * (kSecond / 100); break;  // any hundredth
        case 1: in.start = vk::kDay - static_cast<Nanos>(start % 20'000'000) * 1000; break;  // the last 20 s
        case 2: in.start = static_cast<Nanos>(start % 20'000'000) * 1000; break;             // the first 20 s
        default: in.start = static_cast<Nanos>(start) * 20'116;  // anywhere, to the nanosecond
    }
    in.start %= vk::kDay;
    std::uint32_t seed_bits = read_u32(header + 5);
    std::memcpy(&in.seed, &seed_bits, sizeof in.seed);

    Nanos t = 0;
    Key previous = Key::character('x');
    for (std::size_t i = sizeof header; i + 3 <= size && in.keys.size() < kMostKeys; i += 3) {
        const std::uint8_t delay = data[i], kind = data[i + 1], value = data[i + 2];
        if (delay < 200) t += delay * (kSecond / 100);
        else if (delay < 255) t += (delay - 199) * kSecond;
        if (t > kLongestScript) break;
        switch (kind & 3) {
            case 0: previous = kInteresting[value % std::size(kInteresting)]; break;
            case 1: previous = value == 0 ? Key::unmapped() : Key::character(static_cast<char>(value)); break;
            case 2: previous = Key::extended(value); break;
            default:
                for (int n = 0; n < value && in.keys.size() < kMostKeys; ++n) in.keys.push_back({t, previous});
        }
        in.keys.push_back({t, previous});
        in.last_key = t;
    }
    return in;
}

// The tail that must end the show wherever it stands: "B" ends the monsters, the marquee, the flight, a
// credit line, the beam, the walk and the last line alike. Presses come far enough apart that the show
// has taken the earlier ones, so none of them is lost to a full buffer, and there are more than enough
// for every wait still to come, including a credit line for each "?" the script left pending.
constexpr int kTailPresses = 40;
constexpr Nanos kTailGap = kSecond / 2;
constexpr Nanos kTailLead = 5 * kSecond;  // long enough for the approach, which reads no keys

// Wraps the headless host and checks every exchange with the show.
class CheckedHost final : public vk::Host {
public:
    CheckedHost(Nanos start, std::vector<vk::ScriptedKey> keys, Nanos until) : inner_(start, std::move(keys), until) {
        inner_.on_present([this](const vk::Screen& screen, Nanos now) { presented(screen, now); });
    }

    Nanos start_time_of_day() const override { return inner_.start_time_of_day(); }
    Nanos refresh_period() const override { return inner_.refresh_period(); }
    Nanos wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) override {
        if (keys.size() > KeyRing::kCapacity) fail("the keyboard buffer holds more than its capacity");
        if (now < last_time_) fail("the show's clock ran backwards");
        const Nanos end = inner_.wait_until(now, deadline, keys, wake_on_key);
        if (keys.size() > KeyRing::kCapacity) fail("the host filled the keyboard buffer past its capacity");
        if (end < now) fail("a wait returned before it began");
        if (end < deadline && !(wake_on_key && !keys.empty())) fail("a wait returned early without a key");
        last_time_ = end;
        return end;
    }
    void present(const vk::Screen& screen, Nanos now) override { inner_.present(screen, now); }

private:
    void presented(const vk::Screen& screen, Nanos now) {
        if (now < last_present_) fail("pictures presented out of order");
        last_present_ = now;
        // Full checks of the picture are costly; every 256th present and the last one are enough to
        // catch a stray attribute, since a bad pixel stays until something covers it.
        if (presents_++ % 256 == 0) check_picture(screen);
    }

public:
    static void check_picture(const vk::Screen& screen) {
        for (int y = 0; y < vk::Screen::kHeight; ++y) {
            const std::uint8_t* row = screen.row(y);
            for (int x = 0; x < vk::Screen::kWidth; ++x)
                if (row[x] > 15) fail("a pixel holds an attribute above 15");
        }
        for (const vk::Rgb6& c : screen.palette())
            if (c.red > 63 || c.green > 63 || c.blue > 63) fail("a palette component is above 63");
    }

private:
    vk::HeadlessHost inner_;
    Nanos last_time_ = 0;
    Nanos last_present_ = 0;
    std::size_t presents_ = 0;
};

// The scenes must come in this order, each begun once and ended before the next begins. The flight
// must leave the landscape exactly as it found it: the saucer restores what it covers every frame. Only
// the cells of the credit line may differ, since removing it leaves them blank.
class SceneOrder final : public vk::ShowObserver {
public:
    explicit SceneOrder(const vk::Platform& io) : io_(io) {}

    void scene_begins(std::string_view name) override {
        if (open_ || next_ >= std::size(kOrder) || name != kOrder[next_]) fail("a scene began out of order");
        open_ = true;
        if (name == "flight") landscape_ = pixels();
    }
    void scene_ends(std::string_view name) override {
        if (!open_ || name != kOrder[next_]) fail("a scene ended that had not begun");
        open_ = false;
        ++next_;
        if (name == "flight") {
            const std::vector<std::uint8_t> after = pixels();
            for (int y = 0; y < vk::Screen::kHeight; ++y)
                for (int x = 0; x < vk::Screen::kWidth; ++x) {
                    const bool credit_cells = y < 16 && x < 34 * 8;
                    const std::size_t i = static_cast<std::size_t>(y) * vk::Screen::kWidth + x;
                    if (!credit_cells && after[i] != landscape_[i]) {
                        std::fprintf(stderr, "show_fuzzer: pixel (%d, %d) was %d, is %d\n", x, y, landscape_[i],
                                     after[i]);
                        fail("the flight left a mark on the landscape");
                    }
                }
        }
    }
    bool all_played() const { return next_ == std::size(kOrder) && !open_; }

private:
    std::vector<std::uint8_t> pixels() const {
        const vk::Screen& screen = io_.screen();
        return {screen.row(0), screen.row(0) + static_cast<std::size_t>(vk::Screen::kWidth) * vk::Screen::kHeight};
    }

    static constexpr std::string_view kOrder[] = {"title", "flight", "beam", "closing", "drift"};
    const vk::Platform& io_;
    std::size_t next_ = 0;
    bool open_ = false;
    std::vector<std::uint8_t> landscape_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in = decode(data, size);
    Nanos until = in.last_key + 15 * kSecond;
    if (in.finish) {
        const Nanos first = in.last_key + kTailLead;
        for (int n = 0; n < kTailPresses; ++n) in.keys.push_back({first + n * kTailGap, Key::character('B')});
        // Ample for what can follow the tail's first press: a monster, a marquee step, the approach,
        // a beam sweep, the walk and the star drift each take a few seconds at most.
        until = first + kTailPresses * kTailGap + 60 * kSecond;
    }

    CheckedHost host(in.start, std::move(in.keys), until);
    vk::Platform io(host, in.seed);
    vk::ShowState show;
    SceneOrder order(io);
    bool ended = false;
    try {
        vk::run_show(io, show, &order);
        ended = true;
    } catch (const vk::ShowInterrupted& stop) {
        if (in.finish) {
            std::fprintf(stderr, "show_fuzzer: stopped at %.3f s: %s\n", static_cast<double>(io.now()) / kSecond,
                         stop.reason.c_str());
            fail("a script ending in enough \"B\" presses did not reach the end of the show");
        }
    }
    if (ended && !order.all_played()) fail("the show ended without playing every scene");
    if (io.pending_keys() > KeyRing::kCapacity) fail("the keyboard buffer holds more than its capacity");
    CheckedHost::check_picture(io.screen());
    return 0;
}
