// Build step: turns a PC console font (PSF1 or PSF2, gzip-compressed, with a Unicode table) into C++
// source holding the 8 x 16 glyphs of the printable ASCII characters, so the program reads no file at
// run time.
//
//   font_to_source FONT.psf.gz OUTPUT.cpp
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/output_file.h"

namespace {

std::vector<std::uint8_t> read_gzip(const char* path) {
    gzFile file = gzopen(path, "rb");
    if (file == nullptr) throw std::runtime_error(std::string("cannot open ") + path);
    std::vector<std::uint8_t> data;
    std::uint8_t chunk[4096];
    int got = 0;
    while ((got = gzread(file, chunk, sizeof chunk)) > 0) data.insert(data.end(), chunk, chunk + got);
    gzclose(file);
    if (got < 0) throw std::runtime_error(std::string("cannot read ") + path);
    return data;
}

std::uint32_t le32(const std::vector<std::uint8_t>& d, std::size_t at) {
    return d.at(at) | d.at(at + 1) << 8 | d.at(at + 2) << 16 | static_cast<std::uint32_t>(d.at(at + 3)) << 24;
}

struct Font {
    std::size_t glyph_count = 0, glyph_bytes = 0, glyphs_at = 0, height = 0, width = 0;
    std::map<std::uint32_t, std::size_t> glyph_of;  // code point -> glyph index
};

// Decodes one UTF-8 sequence of a PSF2 table.
std::uint32_t utf8(const std::vector<std::uint8_t>& d, std::size_t& at) {
    const std::uint8_t lead = d.at(at++);
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    std::uint32_t cp = more == 3 ? lead & 0x07 : more == 2 ? lead & 0x0F : more == 1 ? lead & 0x1F : lead;
    while (more-- > 0) cp = cp << 6 | (d.at(at++) & 0x3F);
    return cp;
}

Font parse(const std::vector<std::uint8_t>& d) {
    Font f;
    std::size_t table = 0;
    bool psf2 = false;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        const std::uint8_t mode = d[2];
        if (!(mode & 0x02)) throw std::runtime_error("the font has no Unicode table");
        f.glyph_count = (mode & 0x01) ? 512 : 256;
        f.glyph_bytes = f.height = d[3];
        f.width = 8;
        f.glyphs_at = 4;
    } else if (d.size() >= 32 && le32(d, 0) == 0x864ab572u) {
        psf2 = true;
        if (!(le32(d, 12) & 1)) throw std::runtime_error("the font has no Unicode table");
        f.glyphs_at = le32(d, 8);
        f.glyph_count = le32(d, 16);
        f.glyph_bytes = le32(d, 20);
        f.height = le32(d, 24);
        f.width = le32(d, 28);
    } else {
        throw std::runtime_error("not a PSF font");
    }
    if (f.width != 8 || f.height != 16) throw std::runtime_error("the font is not 8 x 16");
    table = f.glyphs_at + f.glyph_count * f.glyph_bytes;
    std::size_t at = table;
    for (std::size_t g = 0; g < f.glyph_count && at < d.size(); ++g) {
        bool in_sequence = false;
        for (;;) {
            std::uint32_t cp = 0;
            if (psf2) {
                if (d.at(at) == 0xFF) { ++at; break; }
                if (d.at(at) == 0xFE) { ++at; in_sequence = true; continue; }
                cp = utf8(d, at);
            } else {
                cp = d.at(at) | d.at(at + 1) << 8;
                at += 2;
                if (cp == 0xFFFF) break;
                if (cp == 0xFFFE) { in_sequence = true; continue; }
            }
            if (!in_sequence) f.glyph_of.emplace(cp, g);  // combining sequences do not stand for one character
        }
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: font_to_source FONT.psf.gz OUTPUT.cpp\n");
        return 2;
    }
    try {
        const std::vector<std::uint8_t> data = read_gzip(argv[1]);
        const Font font = parse(data);
        std::ostringstream out;
        out << "// Generated at build time from the console font " << argv[1] << "; do not edit.\n"
            << "#include \"platform/font.h\"\n\nnamespace vk {\n\n"
            << "const std::array<Glyph, kPrintableCount> kPrintableGlyphs = {{\n";
        for (std::uint32_t c = 32; c <= 126; ++c) {
            const auto found = font.glyph_of.find(c);
            if (found == font.glyph_of.end()) throw std::runtime_error("the font lacks character " + std::to_string(c));
            out << "    {{";
            for (std::size_t row = 0; row < 16; ++row) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02x",
                              data.at(font.glyphs_at + found->second * font.glyph_bytes + row));
                out << hex << (row < 15 ? ", " : "");
            }
            out << "}},  // '" << static_cast<char>(c) << "'\n";
        }
        out << "}};\n\n}  // namespace vk\n";
        // Whole or not at all: a half-written source must not be taken for a finished one by the next build.
        const std::string text = out.str();
        std::string error;
        if (!vk::write_file(argv[2], text.data(), text.size(), error)) throw std::runtime_error(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "font_to_source: %s\n", e.what());
        return 1;
    }
    return 0;
}
