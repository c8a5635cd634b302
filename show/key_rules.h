// What the scenes share in dealing with the viewer and with time: the key strings they test, the credit
// line that "?" calls up in every scene that reads keys, and the silent pause that paces the saucer.
#pragma once

#include <string>

#include "platform/keyboard.h"
#include "platform/platform.h"

namespace vk {

namespace keys {
inline const std::string kQuestion = "?";
inline const std::string kEscape = Key::character(code::kEscape).str();
inline const std::string kRightArrow = Key::extended(scan::kRight).str();
inline const std::string kLeftArrow = Key::extended(scan::kLeft).str();
inline const std::string kLand = "B";  // capital only
}  // namespace keys

// Shows "Sia programa parase Zortenviklamas" at the top left until a key is pressed, then blanks it.
void show_credit(Platform& io);

// The silent tone of 0.2 ticks that paces the saucer: consecutive calls start at least that far apart.
void silent_pause(Platform& io);

}  // namespace vk
