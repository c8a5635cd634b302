/*
 * Chooses a folder and a file name for a picture, writes it as a PNG and puts the outcome into
 * words. The folder comes from the environment and the desktop's user-dirs.dirs file, the
 * candidate names from the local time. Saving encodes the picture first, writes it through an
 * output file, and settles the final name only at the commit. Failures travel back as an empty
 * path with a filled error string, which the last step turns into a message.
 */
#include "window/picture_saving.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "files/output_file.h"
#include "files/png_file.h"
#include "translation/translation.h"

namespace vk {

namespace fs = std::filesystem;

namespace {

bool is_folder(const fs::path& path) {
    // stat follows symbolic links, so a link to a folder counts as one. The empty path means that
    // no folder was named.
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The value of XDG_PICTURES_DIR in a user-dirs.dirs file: a line XDG_PICTURES_DIR="$HOME/Pictures" or
// ="/absolute/path", in double quotes, with backslash escapes. Anything else names no folder.
fs::path folder_named_in(const fs::path& file, const std::string& home) {
    // A file that cannot be opened gives no lines, so the result stays empty and the caller falls
    // back.
    std::ifstream in(file);
    std::string line;
    fs::path found;
    while (std::getline(in, line)) {
        std::size_t i = line.find_first_not_of(" \t");
        constexpr std::string_view kKey = "XDG_PICTURES_DIR";
        if (i == std::string::npos || line.compare(i, kKey.size(), kKey) != 0) continue;
        i = line.find_first_not_of(" \t", i + kKey.size());
        // The comparison above matches only a prefix; requiring '=' next rejects longer names such
        // as XDG_PICTURES_DIRS.
        if (i == std::string::npos || line[i] != '=' || i + 1 >= line.size() || line[i + 1] != '"') continue;
        std::string value;
        bool closed = false;
        for (std::size_t j = i + 2; j < line.size(); ++j) {
            // An escaped character is taken literally, so \" does not end the value.
            if (line[j] == '\\' && j + 1 < line.size()) {
                value += line[++j];
            } else if (line[j] == '"') {
                closed = true;
                break;
            } else {
                value += line[j];
            }
        }
        if (!closed) continue;
        // The last line that names the folder wins, as a shell reading the file would have it.
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
            // "$HOME/Pictures" with home /home/ann gives /home/ann/Pictures; "$HOMES/x" fails the
            // test for '/' and names no folder.
            found = home.empty() ? fs::path() : fs::path(home + value.substr(5));
        } else if (!value.empty() && value[0] == '/') {
            found = value;
        } else {
            // A well-quoted value of another form cancels an earlier line's folder, while an
            // unclosed one was skipped above and leaves it standing.
            found.clear();
        }
    }
    return found;
}

}  // namespace

fs::path pictures_folder(const Environment& environment) {
    const char* home_variable = environment("HOME");
    // A relative HOME counts as unset, so no path is built from it.
    const std::string home = home_variable != nullptr && home_variable[0] == '/' ? home_variable : "";
    const char* config_variable = environment("XDG_CONFIG_HOME");
    fs::path config;
    if (config_variable != nullptr && config_variable[0] == '/') config = config_variable;
    else if (!home.empty()) config = fs::path(home) / ".config";
    if (!config.empty()) {
        const fs::path named = folder_named_in(config / "user-dirs.dirs", home);
        if (is_folder(named)) return named;
    }
    if (!home.empty() && is_folder(fs::path(home) / "Pictures")) return fs::path(home) / "Pictures";
    return ".";
}

std::vector<fs::path> picture_names(const fs::path& folder, const std::tm& when) {
    char stamp[64];
    // tm counts years from 1900 and months from 0: 126 and 11 print as 2026-12.
    std::snprintf(stamp, sizeof stamp, "vorkandelita-%04d-%02d-%02d-%02d%02d%02d", when.tm_year + 1900,
                  when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    // The plain name is the first, so suffixes start at 2 and the list holds 100 names.
    std::vector<fs::path> names{folder / (std::string(stamp) + ".png")};
    // A viewer holding Ctrl and pressing S as fast as a keyboard goes makes a few dozen a second.
    for (int n = 2; n <= 100; ++n) names.push_back(folder / (std::string(stamp) + "-" + std::to_string(n) + ".png"));
    return names;
}

fs::path save_picture(const fs::path& folder, const std::tm& when, const std::uint8_t* attributes,
                      const Palette& palette, std::string& error) {
    const std::vector<fs::path> names = picture_names(folder, when);
    const std::vector<std::uint8_t> bytes = encode_png(attributes, palette);
    OutputFile file;
    if (!file.open(names.front(), error) || !file.write(bytes.data(), bytes.size(), error)) return {};
    const std::optional<fs::path> saved = file.commit_new(names, error);
    if (saved) return *saved;
    // Naming only the first name, as the file's own error does, would hide that every other one was tried.
    std::error_code ignored;
    // exists follows links and reports a dangling one as absent, hence is_symlink first. If any
    // name looks free, the commit's own error stands.
    if (std::all_of(names.begin(), names.end(),
                    [&](const fs::path& name) { return fs::is_symlink(name, ignored) || fs::exists(name, ignored); }))
        error = format(tr("all %zu names for that second are taken: %s to %s"), names.size(), names.front().c_str(),
                       names.back().filename().c_str());
    return {};
}

PictureSaved save_picture_on_show(const Environment& environment, const std::tm& when,
                                  const std::uint8_t* attributes, const Palette& palette) {
    std::string error;
    PictureSaved done;
    done.file = save_picture(pictures_folder(environment), when, attributes, palette, error);
    // The empty path, not the error text, marks failure.
    if (!done.file.empty()) {
        done.said = format(tr("saved the picture as %s"), done.file.c_str());
        done.title = format(tr("saved %s"), done.file.filename().c_str());
    } else {
        done.said = format(tr("cannot save the picture: %s"), error.c_str());
        done.title = done.said;
    }
    return done;
}

}  // namespace vk
