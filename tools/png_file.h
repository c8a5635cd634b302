// Writes the screen as an indexed-colour PNG whose palette is the screen's palette, so a picture keeps
// both the attributes and the colours they showed.
#pragma once

#include <string>

#include "platform/screen.h"

namespace vk {

// 8-bit component of a 6-bit palette value, as the window shows it.
inline std::uint8_t to_8bit(std::uint8_t v) { return static_cast<std::uint8_t>((v * 255 + 31) / 63); }

// Returns false and sets `error` when the file cannot be written.
bool write_png(const std::string& path, const Screen& screen, std::string& error);

}  // namespace vk
