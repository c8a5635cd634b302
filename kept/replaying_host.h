#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kept/show_record.h"
#include "platform/host.h"

namespace vk {

// Plays a kept show on a host that shows it in real time (the window): the show's clock and keys come
// from the record while the inner host lets the time pass. The viewer's first key of the show ends the
// replay: from that wait on, the inner host's waits and keys are the show's, and the run is a show of its
// own. A record that runs out (or a show that goes astray from it) ends the run.
class ReplayingHost final : public Host {
public:
    ReplayingHost(Host& inner, ShowRecord record);

    Nanos start_time_of_day() const override { return record_.start_time_of_day; }
    Nanos refresh_period() const override { return record_.refresh; }
    Nanos wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) override;
    void present(const Screen& screen, Nanos now) override;
    void scene_begins(std::string_view scene) override { inner_.scene_begins(scene); }

    bool replaying() const { return !taken_over_; }
    // Why the replay stopped before the show's end, if it went astray from the record.
    const std::string& problem() const { return problem_; }

private:
    Host& inner_;
    ShowRecord record_;
    std::size_t next_ = 0;
    std::uint64_t waits_ = 0;
    std::uint64_t presents_ = 0;
    bool taken_over_ = false;
    std::string problem_;
};

// Where a kept wait of `record` meets the run: the kept outcome of wait number `wait`, or nothing when it
// returns unkept. Throws ShowInterrupted when the record's run stopped at this wait, or when the kept
// outcome cannot belong to it (the show went astray from the record).
const KeptWait* kept_wait_for(const ShowRecord& record, std::size_t& next, std::uint64_t wait, Nanos now);
// Whether the record's run was stopped at its present that follows `waits` waits and `presents` presents:
// a stopped run's last call, counted as its last wait, was that present.
bool kept_stop_at_present(const ShowRecord& record, std::uint64_t waits, std::uint64_t presents);

}  // namespace vk
