// The window's title: "Vorkandelita", then the keys of the scene playing, or the pause, or for a while a
// message (where a picture was saved, or why not), which wins over both until its time is up.
#pragma once

#include <string>

#include "platform/clock.h"

namespace vk {

class WindowTitle {
public:
    // What the title says now, for a show paused or not, the demo's or a scene's.
    std::string text(bool paused, bool demo, const std::string& scene) const;

    // A message in the title until `until` (the host's time).
    void say(std::string message, Nanos until) {
        message_ = std::move(message);
        message_until_ = until;
    }
    // Whether a message shows.
    bool saying() const { return !message_.empty(); }
    // Takes the message away once its time is up: whether it did, so the title is set again.
    bool message_over(Nanos now) {
        if (message_.empty() || now < message_until_) return false;
        message_.clear();
        return true;
    }
    // How long until the message goes (0 when overdue), or `longest` when there is none, so a wait
    // wakes to take it away.
    Nanos wake_within(Nanos now, Nanos longest) const;

    // Whether `title` is not the one shown, taking it as shown from now on.
    bool change_to(const std::string& title) {
        if (title == shown_) return false;
        shown_ = title;
        return true;
    }

private:
    std::string message_;
    Nanos message_until_ = 0;
    std::string shown_ = "Vorkandelita";
};

}  // namespace vk
