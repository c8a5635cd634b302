// The rules every scene follows with the keyboard: the key strings the scenes test, and the credit line
// that "?" calls up in every scene that reads keys.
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

}  // namespace vk
