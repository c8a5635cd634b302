// The picture on show saved (Ctrl+S): where, under which name, and what the window says of it, apart
// from the window so it can be checked without a display.
#pragma once

#include <ctime>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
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

// How long the window's title names a saved picture, or why it could not be saved.
inline constexpr Nanos kSavedMessageLength = 2 * kSecond;

// What saving the picture on show did, in words: a line for stderr naming the whole path, or why not,
// and a shorter one for the window's title. The show goes on either way.
struct PictureSaved {
    std::filesystem::path file;  // empty when nothing was saved
    std::string said;
    std::string title;
};

// Saves the picture as the viewer sees it into the pictures folder `environment` names, under the first
// free name for local time `when`.
PictureSaved save_picture_on_show(const Environment& environment, const std::tm& when,
                                  const std::uint8_t* attributes, const Palette& palette);

}  // namespace vk
