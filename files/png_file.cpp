/*
 * Turns a screen, a bare attribute buffer or an RGBA picture into PNG bytes held in memory, and
 * writes those bytes out as a file. Each encode_png overload supplies a function that finds row y
 * in the caller's pixels, so encode reads them in place. The two indexed forms share
 * encode_indexed, which converts the palette first. Every write_png finishes encoding before
 * write_file is called, so an exception from encoding leaves the destination untouched and reaches
 * the caller instead of setting `error`.
 */
#include "files/png_file.h"

#include <png.h>

#include <functional>
#include <stdexcept>
#include <new>

#include "platform/colour_8bit.h"
#include "files/output_file.h"

namespace vk {

namespace {

// libpng hands over its output in pieces, in file order; the I/O pointer is the vector given to
// png_set_write_fn.
void append(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Does nothing, as the bytes are already in the vector. It must still be passed: for a null one
// libpng uses its default, which takes the I/O pointer for a FILE*.
void flush(png_structp) {}

// Encodes a picture of 8 bits a sample, in `colour_type`, with `palette` if it has one; `row(y)` gives the
// bytes of row y. Encoded in memory: the only way it can fail is running out of it, and the file is then
// written in one place that reports the system's reason.
std::vector<std::uint8_t> encode(int width, int height, int colour_type, const std::vector<png_color>& palette,
                                 const std::function<const std::uint8_t*(int)>& row) {
    std::vector<std::uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Covers both failures, since `info` is also null when `png` is.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::bad_alloc();
    }
    // A libpng error jumps back here with a nonzero value, so this stands before the calls that
    // write. `png` and `info` are not changed after it and keep their values across the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::bad_alloc();
    }
    png_set_write_fn(png, &bytes, append, flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colour_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Must precede png_write_info, which writes the palette out.
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, row(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

bool write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
    return write_file(path, bytes.data(), bytes.size(), error);
}

std::vector<std::uint8_t> encode_indexed(const Palette& palette, const std::function<const std::uint8_t*(int)>& row) {
    std::vector<png_color> colours;
    // Order is kept, so attribute n still selects palette entry n.
    for (const Rgb6 c : palette) colours.push_back({component_8bit(c.red), component_8bit(c.green), component_8bit(c.blue)});
    return encode(Screen::kWidth, Screen::kHeight, PNG_COLOR_TYPE_PALETTE, colours, row);
}

}  // namespace

std::vector<std::uint8_t> encode_png(const Screen& screen) {
    return encode_indexed(screen.palette(), [&](int y) { return screen.row(y); });
}

std::vector<std::uint8_t> encode_png(const std::uint8_t* attributes, const Palette& palette) {
    return encode_indexed(palette, [&](int y) { return attributes + static_cast<std::size_t>(y) * Screen::kWidth; });
}

std::vector<std::uint8_t> encode_png(const RgbaPicture& picture) {
    // The signs are tested before the casts, which would turn a negative size into a huge one. A 2
    // x 3 picture needs exactly 24 bytes.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4)
        throw std::invalid_argument("an RGBA picture whose bytes do not match its size");
    return encode(picture.width, picture.height, PNG_COLOR_TYPE_RGBA, {}, [&](int y) {
        return picture.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) * 4;
    });
}

bool write_png(const std::filesystem::path& path, const Screen& screen, std::string& error) {
    return write_bytes(path, encode_png(screen), error);
}

bool write_png(const std::filesystem::path& path, const RgbaPicture& picture, std::string& error) {
    return write_bytes(path, encode_png(picture), error);
}

bool write_png(const std::filesystem::path& path, const std::uint8_t* attributes, const Palette& palette,
               std::string& error) {
    return write_bytes(path, encode_png(attributes, palette), error);
}

}  // namespace vk
