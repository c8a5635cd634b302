// Where and under which name the window saves the picture on show (Ctrl+S), apart from the window so it
// can be checked without a display.
#pragma once

#include <ctime>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace vk {

// Looks up an environment variable, as std::getenv does: nullptr when it is not set.
using Environment = std::function<const char*(const char*)>;

// The folder pictures go to: XDG_PICTURES_DIR as $XDG_CONFIG_HOME/user-dirs.dirs (~/.config/ when
// XDG_CONFIG_HOME is not set) names it, when that is a folder; else ~/Pictures when it is one; else the
// working folder.
std::filesystem::path pictures_folder(const Environment& environment);

// The names a picture saved at local time `when` may take in `folder`, in the order to try them:
// vorkandelita-2026-12-25-113005.png, then vorkandelita-2026-12-25-113005-2.png and on, for more pictures
// saved in the same second.
std::vector<std::filesystem::path> picture_names(const std::filesystem::path& folder, const std::tm& when);

// Writes the picture (Screen::kWidth x Screen::kHeight attribute bytes and their palette) as an indexed
// PNG under the first free one of those names, whole or not at all. Returns the file written, or an empty
// path with `error` naming the file and the reason.
std::filesystem::path save_picture(const std::filesystem::path& folder, const std::tm& when,
                                   const std::uint8_t* attributes, const Palette& palette, std::string& error);

}  // namespace vk
