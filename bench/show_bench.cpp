// The whole show on the headless host, timed: how long the renderer takes to play what a viewer watches
// for a minute and a half.
//
//   bench/show [RUNS]
//
// The key script reaches every part of the show: all the monsters and a spell of the marquee, more than a
// whole sweep of the flight, the approach and landing, the beam until it times out, the whole walk, the
// closing line's wait and the star drift. Each run is checked to have done so before its time counts.
// Prints every run, then the median render time, the virtual duration and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "platform/key_script.h"
#include "platform/platform.h"
#include "show/show.h"

namespace {

constexpr const char* kScript = "45:x 57:Esc";
constexpr const char* kScenes[] = {"title", "flight", "beam", "closing", "drift"};

struct SceneOrder final : vk::ShowObserver {
    void scene_begins(std::string_view name) override { begun.emplace_back(name); }
    std::vector<std::string> begun;
};

struct Run {
    double seconds = 0;  // real time
    vk::Nanos played = 0;
    std::size_t presents = 0;
};

// One whole show; exits with a message when the run did not reach all of it.
Run play_once(const std::vector<vk::ScriptedKey>& script) {
    vk::HeadlessHost host(vk::kNoon, script, 900 * vk::kSecond);
    vk::Platform io(host, 1.0f);
    vk::ShowState show;
    SceneOrder order;
    // The saucer's leftmost and rightmost place while it cruises, read at every picture.
    float least_x = 1e9f, most_x = -1e9f;
    host.on_present([&](const vk::Screen&, vk::Nanos) {
        if (order.begun.empty() || order.begun.back() != "flight") return;
        least_x = std::min(least_x, show.saucer_x);
        most_x = std::max(most_x, show.saucer_x);
    });
    const auto start = std::chrono::steady_clock::now();
    try {
        vk::run_show(io, show, &order);
    } catch (const vk::ShowInterrupted& stop) {
        std::fprintf(stderr, "show: the run stopped early: %s\n", stop.reason.c_str());
        std::exit(1);
    }
    const auto end = std::chrono::steady_clock::now();
    if (!std::equal(order.begun.begin(), order.begun.end(), std::begin(kScenes), std::end(kScenes)) ||
        order.begun.size() != std::size(kScenes)) {
        std::fprintf(stderr, "show: the run did not play every scene in order\n");
        std::exit(1);
    }
    if (least_x > 60 || most_x < 540) {
        std::fprintf(stderr, "show: the flight did not sweep the whole sky (x %.1f to %.1f)\n", least_x, most_x);
        std::exit(1);
    }
    return {std::chrono::duration<double>(end - start).count(), io.now(), host.presents()};
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::string error;
    const auto script = vk::parse_key_script(kScript, error);
    if (!script) {
        std::fprintf(stderr, "show: %s\n", error.c_str());
        return 1;
    }
    std::vector<double> times;
    vk::Nanos played = 0;
    for (int i = 0; i < runs; ++i) {
        const Run run = play_once(*script);
        if (i > 0 && run.played != played) {
            std::fprintf(stderr, "show: run %d played %lld ns, run 1 %lld ns: the runs are not repeatable\n", i + 1,
                         static_cast<long long>(run.played), static_cast<long long>(played));
            return 1;
        }
        played = run.played;
        times.push_back(run.seconds);
        std::printf("run %d: %.3f s to render, %zu pictures\n", i + 1, run.seconds, run.presents);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double play = static_cast<double>(played) / vk::kSecond;
    std::printf("keys \"%s\": plays %.3f s; renders in %.3f s (median of %d, fastest %.3f s)\n", kScript, play, median,
                runs, times.front());
    std::printf("render / play = 1/%.0f (goal: at most 1/1000)\n", play / median);
    return 0;
}
