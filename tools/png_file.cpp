/*
 * Turns a screen into a palette PNG in memory, then puts the bytes on disk in one go. libpng hands
 * its output piece by piece to a callback that appends to the vector being returned. Encoding
 * finishes before the file is opened, so running out of memory throws without touching the path.
 */
#include "tools/png_file.h"

#include <png.h>

#include <new>

#include "platform/colour_8bit.h"
#include "tools/output_file.h"

namespace vk {

namespace {

void append(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Memory needs no flushing, but a null here would make libpng use its default, which treats the
// vector as a FILE.
void flush(png_structp) {}

}  // namespace

std::vector<std::uint8_t> encode_png(const Screen& screen) {
    // Encoded in memory: the only way it can fail is running out of it, and the file is then written in
    // one place that reports the system's reason.
    std::vector<std::uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::bad_alloc();
    }
    // libpng reports its errors by jumping back here, with a nonzero result.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::bad_alloc();
    }
    png_set_write_fn(png, &bytes, append, flush);
    // At 8 bits a pixel is one byte, its palette index, so rows go in unconverted.
    png_set_IHDR(png, info, Screen::kWidth, Screen::kHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[16];
    for (int a = 0; a < 16; ++a) {
        const Rgb6 c = screen.palette()[static_cast<std::size_t>(a)];
        colours[a] = {component_8bit(c.red), component_8bit(c.green), component_8bit(c.blue)};
    }
    // Must precede png_write_info, which writes the palette out.
    png_set_PLTE(png, info, colours, 16);
    png_write_info(png, info);
    for (int y = 0; y < Screen::kHeight; ++y) png_write_row(png, screen.row(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

bool write_png(const std::filesystem::path& path, const Screen& screen, std::string& error) {
    const std::vector<std::uint8_t> bytes = encode_png(screen);
    OutputFile file;
    // The first failing step skips the rest, so a partial write is never committed.
    return file.open(path, error) && file.write(bytes.data(), bytes.size(), error) && file.commit(error);
}

}  // namespace vk
