// The program's own words in the viewer's language: what the window, the renderer and their help say of
// themselves, through gettext and the catalogues installed with the programs. The show's own texts, drawn
// on the emulated screen, are never translated. Under Emscripten the page translates in the browser, and
// the words stay English here.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace vk {

// The catalogues' name: share/locale/LANG/LC_MESSAGES/vorkandelita.mo.
inline constexpr char kTextDomain[] = "vorkandelita";

// Marks English held as data (a table's words), so the catalogue has it; tr() translates it where it is
// shown.
constexpr const char* N_(const char* english) { return english; }

// `english` in the viewer's language, or itself when there is no translation.
[[gnu::format_arg(1)]] const char* tr(const char* english);
std::string tr(std::string_view english);
// The pattern for `count` things, in the language's own plural form: `one` or `many` in English.
[[gnu::format_arg(1), gnu::format_arg(2)]] const char* trn(const char* one, const char* many, unsigned long count);

// printf into a string, for translated patterns ("cannot write %s: %s").
[[gnu::format(printf, 1, 2)]] std::string format(const char* pattern, ...);
// What format does in the page's module, where the C library's printf (its floating-point half and
// tables with it) would be most of what the words cost: printf's conversions of integers, characters and
// strings (d i u x X c s %, the flags - and 0, a width, a precision, the length modifiers hh h l ll z j
// t), which are all the page's patterns use. A conversion it does not know (a float's) is copied as it
// is written, its argument left unread; no numbered argument (%1$s) either, which only catalogues use.
std::string format_plain(const char* pattern, std::va_list args);

// Takes the viewer's language from the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) for messages
// alone, so numbers are still read and written with a point, and finds the catalogues beside the
// program: in the build tree's locale/, or in the installed prefix's share/locale/.
void start_translations();

}  // namespace vk
