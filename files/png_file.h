// PNG files: the screen as an indexed-colour picture whose palette is the screen's palette, so a picture
// keeps both the attributes and the colours they showed; and pictures in full colour with transparency.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace vk {

// A picture of `width` x `height` pixels, row by row, four bytes a pixel: red, green, blue, alpha.
struct RgbaPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// The PNG file's bytes.
std::vector<std::uint8_t> encode_png(const Screen& screen);
// A picture of the screen's size kept apart from a screen, as a host keeps what it shows: attribute
// bytes row by row, Screen::kWidth a row, and the palette they were shown in.
std::vector<std::uint8_t> encode_png(const std::uint8_t* attributes, const Palette& palette);
std::vector<std::uint8_t> encode_png(const RgbaPicture& picture);

// Writes `path` whole or not at all (see OutputFile). Returns false and sets `error`, with the file's name
// and the system's reason, when it cannot.
bool write_png(const std::filesystem::path& path, const Screen& screen, std::string& error);
bool write_png(const std::filesystem::path& path, const RgbaPicture& picture, std::string& error);
bool write_png(const std::filesystem::path& path, const std::uint8_t* attributes, const Palette& palette,
               std::string& error);

}  // namespace vk
