// Where Ctrl+S puts the picture and under which name, without a display.
#include "window/picture_saving.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>

#include "files/png_file.h"
#include "tests/scratch_folder.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using PictureSaving = testing::ScratchFolder;

// A fixed moment, so the tests can spell out the file names in full. tm_year counts from 1900 and
// tm_mon from 0, so month 11 is December: the fields stand for 2026-12-25 11:30:05, which appears
// in names as 2026-12-25-113005.
std::tm noon_on_christmas() {
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 25;
    when.tm_hour = 11;
    when.tm_min = 30;
    when.tm_sec = 5;
    return when;
}

TEST_F(PictureSaving, TheFolderIsTheOneUserDirsNamesElsePicturesElseTheWorkingFolder) {
    // These folders stay in place through all the cases. The folders "gone" and "nowhere" from the
    // table are never made, so a line naming one of them must not be taken as the answer.
    const fs::path home = dir_ / "home";
    fs::create_directories(home / ".config");
    fs::create_directories(home / "Bilder mit Leerzeichen");
    fs::create_directories(dir_ / "elsewhere");
    fs::create_directories(dir_ / "config");
    const struct {
        const char* name;
        std::string user_dirs;  // written to ~/.config/user-dirs.dirs when not empty
        bool pictures;          // ~/Pictures exists
        bool own_config;        // XDG_CONFIG_HOME points at dir_/config, which holds the file instead
        fs::path expected;
    } cases[] = {
        {"$HOME and a space", "XDG_PICTURES_DIR=\"$HOME/Bilder mit Leerzeichen\"\n", true, false,
         home / "Bilder mit Leerzeichen"},
        {"an absolute folder, with other lines and comments",
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"" +
             (dir_ / "elsewhere").string() + "\"\n",
         false, false, dir_ / "elsewhere"},
        {"from XDG_CONFIG_HOME", "XDG_PICTURES_DIR=\"" + (dir_ / "elsewhere").string() + "\"\n", false, true,
         dir_ / "elsewhere"},
        {"the last line wins", "XDG_PICTURES_DIR=\"$HOME/nowhere\"\nXDG_PICTURES_DIR=\"$HOME/Bilder mit Leerzeichen\"\n",
         false, false, home / "Bilder mit Leerzeichen"},
        {"a named folder that is not there", "XDG_PICTURES_DIR=\"$HOME/gone\"\n", true, false, home / "Pictures"},
        {"a relative path is no folder", "XDG_PICTURES_DIR=\"Bilder mit Leerzeichen\"\n", true, false, home / "Pictures"},
        {"an unclosed quote", "XDG_PICTURES_DIR=\"$HOME/Bilder mit Leerzeichen\n", true, false, home / "Pictures"},
        {"$HOMEWARD is not $HOME", "XDG_PICTURES_DIR=\"$HOMEWARD\"\n", false, false, "."},
        {"no file, no Pictures", "", false, false, "."},
        {"no file, Pictures", "", true, false, home / "Pictures"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the files and the folder an earlier one may have made.
        // fs::remove just returns false for a path that is not there, and it can take Pictures
        // away because nothing is ever put into it.
        fs::remove(home / ".config" / "user-dirs.dirs");
        fs::remove(dir_ / "config" / "user-dirs.dirs");
        fs::remove(home / "Pictures");
        if (c.pictures) fs::create_directory(home / "Pictures");
        // The stream is a temporary, closed at the end of this statement, so the text is in the
        // file before pictures_folder looks for it.
        if (!c.user_dirs.empty())
            std::ofstream(c.own_config ? dir_ / "config" / "user-dirs.dirs" : home / ".config" / "user-dirs.dirs") << c.user_dirs;
        const std::map<std::string, std::string> environment = {
            {"HOME", home.string()}, {"XDG_CONFIG_HOME", c.own_config ? (dir_ / "config").string() : ""}};
        // The lookup stands in for the process's environment, so the real HOME of whoever runs the
        // test plays no part. An empty value comes back as nullptr, the same as a variable that is
        // not set; that is how XDG_CONFIG_HOME is absent in the cases without own_config.
        const fs::path found = pictures_folder([&](const char* name) -> const char* {
            const auto it = environment.find(name);
            return it == environment.end() || it->second.empty() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(found, c.expected);
    }
    // Without HOME there is nothing to look in but the working folder.
    EXPECT_EQ(pictures_folder([](const char*) -> const char* { return nullptr; }), fs::path("."));
}

TEST_F(PictureSaving, NamesAreTheDateAndTimeWithASuffixForMoreInTheSameSecond) {
    const auto names = picture_names("/p", noon_on_christmas());
    // Stops the test here if the list is too short, since the lines below index up to names[2].
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], fs::path("/p/vorkandelita-2026-12-25-113005.png"));
    EXPECT_EQ(names[1], fs::path("/p/vorkandelita-2026-12-25-113005-2.png"));
    EXPECT_EQ(names[2], fs::path("/p/vorkandelita-2026-12-25-113005-3.png"));
}

// Three pictures in one second, past a planted link and a folder of the first names: each one a new file
// under the next free name, nothing replaced, nothing written through the link, no temporary left.
TEST_F(PictureSaving, ANameTakenByAnythingIsNeverReplaced) {
    // Never created, so the link made to it below dangles. fs::exists follows links and would call
    // that name free, and a plain open for writing would create this file through the link.
    const fs::path victim = dir_ / "victim";
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(Screen::kWidth) * Screen::kHeight, 3);
    // One pixel differs from the rest, so the comparison with encode_png at the end is not made on
    // a single flat colour.
    picture[7] = 15;
    const Palette palette = default_palette();
    fs::create_symlink(victim, dir_ / "vorkandelita-2026-12-25-113005.png");
    fs::create_directory(dir_ / "vorkandelita-2026-12-25-113005-2.png");
    std::vector<fs::path> saved;
    // The time is the same in each round, so every call has to step past the names taken before
    // it: the link holds the plain name and the folder holds -2, which leaves -3, -4 and -5.
    for (int i = 0; i < 3; ++i) {
        std::string error;
        saved.push_back(save_picture(dir_, noon_on_christmas(), picture.data(), palette, error));
        EXPECT_EQ(error, "");
    }
    EXPECT_EQ(saved, (std::vector<fs::path>{dir_ / "vorkandelita-2026-12-25-113005-3.png",
                                            dir_ / "vorkandelita-2026-12-25-113005-4.png",
                                            dir_ / "vorkandelita-2026-12-25-113005-5.png"}));
    // exists looks through the link at its target, while is_symlink below looks at the link
    // itself: the target was not created and the link was not replaced.
    EXPECT_FALSE(fs::exists(victim));
    EXPECT_TRUE(fs::is_symlink(dir_ / "vorkandelita-2026-12-25-113005.png"));
    EXPECT_TRUE(fs::is_directory(dir_ / "vorkandelita-2026-12-25-113005-2.png"));
    for (const auto& name : files()) EXPECT_NE(name[0], '.') << name << " was left behind";
    // The file is the PNG of the picture: the same bytes as encoding it directly.
    std::ifstream in(saved[0], std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. istreambuf_iterator hands over every byte, whitespace included.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, encode_png(picture.data(), palette));
}

// Every name of the second taken: the message says so, from the first name to the last, not the
// first's "File exists" alone; nothing is written and nothing left behind.
TEST_F(PictureSaving, EveryNameOfTheSecondTakenIsSaidSo) {
    const std::vector<std::uint8_t> picture(static_cast<std::size_t>(Screen::kWidth) * Screen::kHeight, 0);
    const std::vector<fs::path> names = picture_names(dir_, noon_on_christmas());
    for (const fs::path& name : names) std::ofstream(name) << "taken";
    std::string error;
    EXPECT_EQ(save_picture(dir_, noon_on_christmas(), picture.data(), default_palette(), error), fs::path());
    EXPECT_EQ(error, "all 100 names for that second are taken: " + names.front().string() +
                         " to vorkandelita-2026-12-25-113005-100.png");
    EXPECT_EQ(files().size(), names.size());
    for (const auto& name : files()) EXPECT_NE(name[0], '.') << name << " was left behind";
}

TEST_F(PictureSaving, AFolderThatCannotBeWrittenIsNamedWithTheReason) {
    const std::vector<std::uint8_t> picture(static_cast<std::size_t>(Screen::kWidth) * Screen::kHeight, 0);
    std::string error;
    const fs::path missing = dir_ / "missing";
    // A failed save returns an empty path and puts the reason in error, which must hold both the
    // full path of the first name tried and the system's own message.
    EXPECT_EQ(save_picture(missing, noon_on_christmas(), picture.data(), default_palette(), error), fs::path());
    EXPECT_NE(error.find((missing / "vorkandelita-2026-12-25-113005.png").string()), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

// What the window says of a picture saved, on stderr and in its title: the whole path and the name alone,
// the next free name when the first is taken, and why nothing was saved when every name is.
TEST_F(PictureSaving, WhatIsSaidNamesTheFileOrWhyNot) {
    const fs::path pictures = dir_ / "Pictures";
    const std::vector<std::uint8_t> picture(static_cast<std::size_t>(Screen::kWidth) * Screen::kHeight, 5);
    const std::vector<fs::path> names = picture_names(pictures, noon_on_christmas());
    const struct {
        const char* name;
        std::size_t taken;  // how many of the second's names are taken before
        fs::path file;
        std::string said;
        std::string title;
    } cases[] = {
        {"a free name", 0, names[0], "saved the picture as " + names[0].string(),
         "saved vorkandelita-2026-12-25-113005.png"},
        {"the first name taken", 1, names[1], "saved the picture as " + names[1].string(),
         "saved vorkandelita-2026-12-25-113005-2.png"},
        {"every name taken", names.size(), {},
         "cannot save the picture: all 100 names for that second are taken: " + names[0].string() +
             " to vorkandelita-2026-12-25-113005-100.png",
         "cannot save the picture: all 100 names for that second are taken: " + names[0].string() +
             " to vorkandelita-2026-12-25-113005-100.png"},
    };
    const std::string home = dir_.string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(pictures);
        fs::create_directory(pictures);
        for (std::size_t i = 0; i < c.taken; ++i) std::ofstream(names[i]) << "taken";
        const PictureSaved saved = save_picture_on_show(
            [&](const char* variable) -> const char* { return std::string(variable) == "HOME" ? home.c_str() : nullptr; },
            noon_on_christmas(), picture.data(), default_palette());
        EXPECT_EQ(saved.file, c.file);
        EXPECT_EQ(saved.said, c.said);
        EXPECT_EQ(saved.title, c.title);
        if (!c.file.empty()) {
            EXPECT_EQ(fs::file_size(c.file), encode_png(picture.data(), default_palette()).size());
        }
    }
}

}  // namespace
}  // namespace vk
