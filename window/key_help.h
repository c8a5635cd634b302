// The keys as --help, the manual page and the README tell them, all written from the one table of
// show/scene_keys.h: --help prints key_help(), the manual page's KEYS section is key_manual_section()
// put in at build time, and a test holds the README's key table to key_readme_table().
#pragma once

#include <string>
#include <string_view>

namespace vk {

// How the help names a scene that reads keys: "the title", "the walk and the part-two line".
std::string_view scene_label(std::string_view scene);

// Plain text, for --help.
std::string key_help();
// roff, for the KEYS section of vorkandelita(6).
std::string key_manual_section();
// Markdown, the README's table of keys.
std::string key_readme_table();

}  // namespace vk
