#include "show/demo.h"

#include <algorithm>

#include "show/scene_keys.h"

namespace vk {

namespace {

// One press the demo may make in a scene: the scene's key by its on-screen label, how likely it is
// pressed at all, and how long after the previous press (or the scene's start), in seconds.
struct Move {
    std::string_view touch;
    double chance;
    double least, most;
};

// What the demo does in each scene, in order. The last move of a scene that waits for a key is the one
// that ends the wait; it comes again every `again` seconds for as long as the scene still goes on (the
// credit line, say, took a key that was meant to end it).
struct Plan {
    std::string_view scene;
    std::vector<Move> moves;
    std::string_view again_touch;
    double again;
};

const std::vector<Plan>& plans() {
    static const std::vector<Plan> kPlans = {
        {"title", {{"credit", 0.3, 3, 8}, {"continue", 0.6, 2, 5}, {"continue", 1.0, 6, 20}}, "continue", 6},
        {"flight",
         {{"stop pulsing", 0.5, 2, 5},
          {"pulse", 0.8, 1, 4},
          {"credit", 0.25, 1, 4},
          {"stop pulsing", 0.3, 1, 3},
          {"land", 0.7, 4, 14},
          {"land at once", 1.0, 2, 6}},
         "land",
         5},
        {"beam", {{"credit", 0.2, 2, 5}, {"continue", 0.5, 3, 8}}, "continue", 8},
        {"closing", {{"credit", 0.3, 2, 6}, {"continue", 0.4, 3, 8}}, "continue", 8},
    };
    return kPlans;
}

std::optional<Key> key_for(std::string_view scene, std::string_view touch) {
    for (const SceneKey& k : scene_keys(scene))
        if (k.touch == touch) return k.key;
    return std::nullopt;
}

Nanos seconds(double s) { return static_cast<Nanos>(s * kSecond); }

// A time on one clock moved by `by`, where for ever stays for ever.
Nanos moved(Nanos t, Nanos by) { return t == kForever ? t : t + by; }

}  // namespace

DemoHost::DemoHost(Host& inner, std::uint64_t seed, bool viewer_ends_it)
    : inner_(inner), random_(seed), viewer_ends_it_(viewer_ends_it) {}

Nanos DemoHost::start_time_of_day() const { return (inner_.start_time_of_day() + base_) % kDay; }

void DemoHost::scene_begins(std::string_view scene) {
    inner_.scene_begins(scene);
    plan(scene, last_);
}

void DemoHost::plan(std::string_view scene, Nanos from) {
    presses_.clear();
    next_ = 0;
    again_key_.reset();
    again_at_ = kForever;
    const auto found = std::find_if(plans().begin(), plans().end(), [&](const Plan& p) { return p.scene == scene; });
    if (found == plans().end()) return;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Nanos at = from;
    for (const Move& move : found->moves) {
        const double delay = move.least + (move.most - move.least) * unit(random_);
        if (unit(random_) >= move.chance) continue;
        at += seconds(delay);
        if (const auto key = key_for(scene, move.touch)) presses_.push_back({at, *key});
    }
    again_key_ = key_for(scene, found->again_touch);
    again_ = seconds(found->again);
    if (again_key_) again_at_ = (presses_.empty() ? from : presses_.back().at) + again_;
}

void DemoHost::type_until(Nanos time, KeyRing& keys) {
    for (; next_ < presses_.size() && presses_[next_].at <= time; ++next_) keys.push(presses_[next_].key);
    if (next_ == presses_.size() && again_key_) {
        for (; again_at_ <= time; again_at_ += again_) keys.push(*again_key_);
    }
}

Nanos DemoHost::wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) {
    type_until(now, keys);
    const Nanos next_press = next_ < presses_.size() ? presses_[next_].at : again_at_;
    const Nanos until = wake_on_key && keys.empty() ? std::min(deadline, next_press) : deadline;
    KeyRing viewer;
    Nanos end = moved(inner_.wait_until(moved(now, base_), moved(until, base_), viewer, wake_on_key), -base_);
    if (!viewer.empty()) {
        if (viewer_ends_it_) {
            ended_by_viewer_ = true;
            stop_show({0, "a key ended the demo"});
        }
    }
    end = std::max(end, now);
    type_until(end, keys);
    last_ = end;
    return end;
}

void DemoHost::next_show(bool real_clock_started_again) {
    base_ = real_clock_started_again ? 0 : base_ + last_;
    last_ = 0;
    presses_.clear();
    next_ = 0;
    again_key_.reset();
    again_at_ = kForever;
}

ShowEnd run_demo(Host& host, std::uint64_t seed, int shows, bool viewer_ends_it) {
    DemoHost demo(host, seed, viewer_ends_it);
    for (int played = 0; shows == 0 || played < shows; ++played) {
        const ShowEnd end = run_show(demo);
        if (end.exit_status != 0 || demo.ended_by_viewer()) return {end.exit_status, false};
        demo.next_show(end.start_again);
    }
    return {};
}

}  // namespace vk
