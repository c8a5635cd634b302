// A kept show as a JSON file (see kept/show_record.h for its fields): writing it and reading it back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kept/show_record.h"

namespace vk {

std::string show_record_json(const ShowRecord& record);
// Reads a whole file's text; nothing, with `error` saying what is wrong and where, unless all of it is a
// show record of this version that a host could have written.
std::optional<ShowRecord> parse_show_record(std::string_view text, std::string& error);
// Reads the file at `path` (at most kLargestFile bytes), or the link when `path` is one (is_show_link) and
// no file has that name. Errors name the file. A FIFO or a pipe is waited for, but a readable `stop_fd`
// (a program's stop signals) ends the wait at once, with nothing read.
std::optional<ShowRecord> read_show_record(const std::string& path, std::string& error, int stop_fd = -1);

}  // namespace vk
