// A kept show as a link: the same record in a short fragment of URL-safe characters, for the page.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "kept/show_record.h"

namespace vk {

// The same record as the fragment of a link, "show=1.<fields>", short and of URL-safe characters only:
// numbers in base 36, each kept wait as the step from the one before it. The link holds no seed (the
// start gives it) and no more than the file.
std::string show_record_link(const ShowRecord& record);
// Reads a link's fragment: "show=1...", or a whole address with "#show=1..." in it. Nothing, with `error`
// saying what is wrong, unless all of it is a show record of this version.
std::optional<ShowRecord> parse_show_link(std::string_view text, std::string& error);
// Whether `text` is a link (or a fragment) rather than a file's name.
bool is_show_link(std::string_view text);
// The longest link read: far more than any show's keys need.
inline constexpr std::size_t kLongestLink = 256 << 10;

}  // namespace vk
