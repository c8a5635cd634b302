// The words for keys, from the program's one table, for the build and the tests:
//   key_words help | manual | readme     prints what --help, the manual page and the README say of keys
//   key_words line SCENE                 prints the window's title line for SCENE
//   key_words touch SCENE                prints the line a touch screen shows for SCENE
//   key_words paused                     prints the title's line while paused
//   key_words demo                       prints the title's line while the demo plays
//   key_words page IN OUT                writes IN as OUT with its marker line (kMarker) replaced by
//                                        the manual page's KEYS section
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "files/output_file.h"
#include "show/scene_keys.h"
#include "translation/translation.h"
#include "window/key_help.h"

namespace {
constexpr const char* kMarker = ".\\\" (the keys of the program's table go here)";
}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    // In the viewer's language, as the program says them (the build writes each translated manual page
    // so); the README's table is English, whatever the language.
    if (mode != "readme") vk::start_translations();
    std::string text;
    if (mode == "help" && argc == 2) text = vk::key_help();
    else if (mode == "manual" && argc == 2) text = vk::key_manual_section();
    else if (mode == "readme" && argc == 2) text = vk::key_readme_table();
    else if (mode == "line" && argc == 3) text = vk::scene_key_line(argv[2]) + "\n";
    else if (mode == "touch" && argc == 3) text = vk::scene_touch_line(argv[2]) + "\n";
    else if (mode == "paused" && argc == 2) text = vk::paused_line() + "\n";
    else if (mode == "demo" && argc == 2) text = vk::demo_key_line() + "\n";
    else if (mode == "page" && argc == 4) {
        std::ifstream in(argv[2]);
        if (!in) {
            std::fprintf(stderr, "key_words: cannot read %s\n", argv[2]);
            return 1;
        }
        std::string line;
        bool replaced = false;
        std::ostringstream page;
        while (std::getline(in, line)) {
            if (line == kMarker) {
                page << vk::key_manual_section();
                replaced = true;
            } else {
                page << line << '\n';
            }
        }
        if (!replaced) {
            std::fprintf(stderr, "key_words: %s has no line %s\n", argv[2], kMarker);
            return 1;
        }
        std::string error;
        const std::string bytes = page.str();
        if (!vk::write_file(argv[3], bytes.data(), bytes.size(), error)) {
            std::fprintf(stderr, "key_words: %s\n", error.c_str());
            return 1;
        }
        return 0;
    } else {
        std::fprintf(stderr, "usage: key_words help|manual|readme|paused|demo | line SCENE | touch SCENE | page IN OUT\n");
        return 2;
    }
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) return 1;
    return 0;
}
