// Plays a kept show over another host: the show's start, refresh period, clock and keys come from the
// record while the inner host lets the time pass and shows the pictures. Over the window or the page
// that is real time, and the viewer's first key of the show ends the replay: from that wait on, the
// inner host's waits and keys are the show's, and the run is a show of its own. Over the headless host
// the replay runs as fast as the show draws.
//
// A replay of a show that was stopped stops at the same point, with the kept ending: in its last wait, or
// in the present after its last picture, before that picture is shown. A show that goes astray from the
// record (it waits more often than the kept one, a kept wait would end before it begins, or it waits for a
// key the kept one never had) is stopped with ShowEnding::Astray and exit status 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kept/show_record.h"
#include "platform/host.h"

namespace vk {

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
    // Whether the run came to the point where the kept show was stopped.
    bool reached_kept_stop() const { return reached_stop_; }
    const ShowRecord& record() const { return record_; }

private:
    // The kept outcome of the wait now beginning, or nothing when it returns unkept; throws at the kept
    // stop and when the show has gone astray.
    const KeptWait* kept_wait(Nanos now);
    [[noreturn]] void astray(std::string why);
    [[noreturn]] void kept_stop();

    Host& inner_;
    ShowRecord record_;
    std::size_t next_ = 0;
    std::uint64_t waits_ = 0;
    std::uint64_t presents_ = 0;
    bool taken_over_ = false;
    bool reached_stop_ = false;
    std::string problem_;
};

}  // namespace vk
