#include "translation/translation.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#ifndef __EMSCRIPTEN__
#include <libintl.h>
#include <clocale>
#endif

// A build outside this project's (the web build's font converter) installs nothing, and finds nothing.
#ifndef VK_LOCALE_FROM_BINDIR
#define VK_LOCALE_FROM_BINDIR "../share/locale"
#endif

namespace vk {

const char* tr(const char* english) {
#ifdef __EMSCRIPTEN__
    return english;
#else
    // An empty message id would fetch the catalogue's header.
    return *english == '\0' ? english : dgettext(kTextDomain, english);
#endif
}

std::string tr(std::string_view english) { return tr(std::string(english).c_str()); }

const char* trn(const char* one, const char* many, unsigned long count) {
#ifdef __EMSCRIPTEN__
    return count == 1 ? one : many;
#else
    return dngettext(kTextDomain, one, many, count);
#endif
}

namespace {

struct Conversion {
    bool left = false;
    char fill = ' ';
    std::size_t width = 0;
    int precision = -1;  // none given
    int longs = 0;       // h -1, hh -2, l 1, ll 2 (z, j and t as wide as a long long or a long)
    char kind = '\0';
};

std::size_t read_count(const char*& p) {
    std::size_t n = 0;
    while (*p >= '0' && *p <= '9') n = n * 10 + static_cast<std::size_t>(*p++ - '0');
    return n;
}

// Reads what follows a '%' up to its conversion's letter, which it leaves `p` at.
Conversion read_conversion(const char*& p) {
    Conversion c;
    for (;; ++p) {
        if (*p == '-') c.left = true;
        else if (*p == '0') c.fill = '0';
        else break;
    }
    c.width = read_count(p);
    if (*p == '.') {
        ++p;
        c.precision = static_cast<int>(read_count(p));
    }
    for (;; ++p) {
        if (*p == 'h') c.longs = c.longs == -1 ? -2 : -1;
        else if (*p == 'l') c.longs = c.longs == 1 ? 2 : 1;
        else if (*p == 'z' || *p == 't') c.longs = sizeof(std::size_t) == sizeof(long) ? 1 : 2;
        else if (*p == 'j') c.longs = 2;
        else break;
    }
    c.kind = *p;
    return c;
}

std::string digits(unsigned long long value, unsigned base, bool upper, int precision) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (; value != 0; value /= base) out.insert(out.begin(), set[value % base]);
    const std::size_t least = precision < 0 ? 1 : static_cast<std::size_t>(precision);
    if (out.size() < least) out.insert(0, least - out.size(), '0');
    return out;
}

void put(std::string& out, const Conversion& c, std::string_view sign, std::string_view body) {
    const std::size_t size = sign.size() + body.size();
    const std::size_t pad = c.width > size ? c.width - size : 0;
    // As printf: a '0' pads between the sign and the digits, and not at all with '-' or a precision.
    const bool zeros = c.fill == '0' && !c.left && c.precision < 0 && c.kind != 's' && c.kind != 'c';
    if (!c.left && !zeros) out.append(pad, ' ');
    out += sign;
    if (zeros) out.append(pad, '0');
    out += body;
    if (c.left) out.append(pad, ' ');
}

long long signed_argument(const Conversion& c, std::va_list& args) {
    if (c.longs == 2) return va_arg(args, long long);
    if (c.longs == 1) return va_arg(args, long);
    const int value = va_arg(args, int);
    return c.longs == -2 ? static_cast<signed char>(value) : c.longs == -1 ? static_cast<short>(value) : value;
}

unsigned long long unsigned_argument(const Conversion& c, std::va_list& args) {
    if (c.longs == 2) return va_arg(args, unsigned long long);
    if (c.longs == 1) return va_arg(args, unsigned long);
    const unsigned value = va_arg(args, unsigned);
    return c.longs == -2 ? static_cast<unsigned char>(value) : c.longs == -1 ? static_cast<unsigned short>(value) : value;
}

// One conversion into `out`; false for one it does not know, whose argument it leaves unread.
bool convert(std::string& out, const Conversion& c, std::va_list& args) {
    if (c.kind == 'd' || c.kind == 'i') {
        const long long value = signed_argument(c, args);
        const unsigned long long size = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                                  : static_cast<unsigned long long>(value);
        put(out, c, value < 0 ? "-" : "", digits(size, 10, false, c.precision));
    } else if (c.kind == 'u' || c.kind == 'x' || c.kind == 'X') {
        put(out, c, "", digits(unsigned_argument(c, args), c.kind == 'u' ? 10 : 16, c.kind == 'X', c.precision));
    } else if (c.kind == 'c') {
        const char one = static_cast<char>(va_arg(args, int));
        put(out, c, "", std::string_view(&one, 1));
    } else if (c.kind == 's') {
        const char* text = va_arg(args, const char*);
        std::string_view body(text);
        if (c.precision >= 0) body = body.substr(0, static_cast<std::size_t>(c.precision));
        put(out, c, "", body);
    } else if (c.kind == '%') {
        out += '%';
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::string format_plain(const char* pattern, std::va_list given) {
    // Its own copy, to pass on by reference (a va_list parameter may be an array's pointer).
    std::va_list args;
    va_copy(args, given);
    std::string out;
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        const char* const start = p++;
        const Conversion c = read_conversion(p);
        if (c.kind == '\0' || !convert(out, c, args)) {
            out.append(start, static_cast<std::size_t>(p - start) + (c.kind == '\0' ? 0 : 1));
            if (c.kind == '\0') break;
        }
    }
    va_end(args);
    return out;
}

std::string format(const char* pattern, ...) {
    std::va_list args;
    va_start(args, pattern);
#ifdef __EMSCRIPTEN__
    std::string out = format_plain(pattern, args);
    va_end(args);
    return out;
#else
    std::va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, pattern, args);
    va_end(args);
    std::string out;
    if (size > 0) {
        std::vector<char> text(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(text.data(), text.size(), pattern, again);
        out.assign(text.data(), static_cast<std::size_t>(size));
    }
    va_end(again);
    return out;
#endif
}

void start_translations() {
#ifndef __EMSCRIPTEN__
    // LC_MESSAGES only: the numeric locale stays "C", so --snap 20.5 and the JSON report keep their point.
    std::setlocale(LC_MESSAGES, "");
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path folder = program.parent_path();
        // The build tree keeps its catalogues beside the programs; an install under PREFIX/bin has them
        // in PREFIX/share/locale, wherever PREFIX is.
        for (const auto& place : {folder / "locale", folder / VK_LOCALE_FROM_BINDIR}) {
            if (std::filesystem::is_directory(place, error)) {
                bindtextdomain(kTextDomain, place.c_str());
                break;
            }
        }
    }
    // The words go out as UTF-8 whatever the character set of the locale (or of no locale at all).
    bind_textdomain_codeset(kTextDomain, "UTF-8");
#endif
}

}  // namespace vk
