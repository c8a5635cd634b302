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

std::string format(const char* pattern, ...) {
    std::va_list args;
    va_start(args, pattern);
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
