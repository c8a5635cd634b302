// Writes the screen as an indexed-colour PNG whose palette is the screen's palette, so a picture keeps
// both the attributes and the colours they showed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace vk {

// The PNG file's bytes.
std::vector<std::uint8_t> encode_png(const Screen& screen);

// Writes `path` whole or not at all (see OutputFile). Returns false and sets `error`, with the file's name
// and the system's reason, when it cannot.
bool write_png(const std::filesystem::path& path, const Screen& screen, std::string& error);

}  // namespace vk
