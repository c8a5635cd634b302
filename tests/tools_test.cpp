// The renderer's pieces: files written whole or not at all, PNG files, exact snapshot names, the command
// line, the join of recorded stretches, and frames scaled up for sharper videos.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/colour_8bit.h"
#include "tests/scratch_folder.h"
#include "files/output_file.h"
#include "files/png_file.h"
#include "tools/render_options.h"
#include "tools/video.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

class Folder : public testing::ScratchFolder {
protected:
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(Folder, AFileAppearsOnlyWhenCommittedAndALinkAtItsNameIsReplacedNotFollowed) {
    const fs::path victim = dir_ / "victim", target = dir_ / "frame.png";
    std::ofstream(victim) << "precious";
    fs::create_symlink(victim, target);
    std::string error;
    OutputFile file;
    ASSERT_TRUE(file.open(target, error)) << error;
    ASSERT_TRUE(file.write("new", 3, error)) << error;
    EXPECT_EQ(read(victim), "precious");
    EXPECT_TRUE(fs::is_symlink(target));  // nothing under the final name until it is complete
    ASSERT_TRUE(file.commit(error)) << error;
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(read(target), "new");
    EXPECT_EQ(read(victim), "precious");
    EXPECT_EQ(files(), (std::vector<std::string>{"frame.png", "victim"}));
}

TEST_F(Folder, TheModeFollowsTheUmask) {
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
        const mode_t old = umask(mask);
        std::string error;
        OutputFile file;
        const bool made = file.open(dir_ / "out.mp4", error) && file.commit(error);
        umask(old);
        ASSERT_TRUE(made) << error;
        EXPECT_EQ(fs::status(dir_ / "out.mp4").permissions(), static_cast<fs::perms>(0666 & ~mask)) << mask;
    }
}

TEST_F(Folder, AFileThatIsDiscardedOrFailsLeavesNothing) {
    std::string error;
    {
        OutputFile file;
        ASSERT_TRUE(file.open(dir_ / "a.png", error));
        ASSERT_TRUE(file.write("x", 1, error));
    }  // dropped before commit
    EXPECT_EQ(files(), std::vector<std::string>{});
    // A device that is always full: the reason is the system's, with the file's name.
    OutputFile file;
    ASSERT_TRUE(file.open(dir_ / "b.png", error));
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    ASSERT_GE(dup2(full, file.fd()), 0);
    close(full);
    EXPECT_FALSE(file.write("x", 1, error));
    EXPECT_EQ(error, "cannot write " + (dir_ / "b.png").string() + ": No space left on device");
    file.discard();
    EXPECT_EQ(files(), std::vector<std::string>{});
}

TEST_F(Folder, TheOutputFolderIsCheckedFirst) {
    std::ofstream(dir_ / "plain") << "x";
    fs::create_directory(dir_ / "locked");
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    struct Case {
        fs::path dir;
        std::string says;  // empty: usable
    };
    const Case cases[] = {
        {dir_, ""},
        {dir_ / "absent", "No such file or directory"},
        {dir_ / "plain", "Not a directory"},
        // root may write anywhere: the check then passes as the write would
        {dir_ / "locked", geteuid() == 0 ? "" : "Permission denied"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(check_output_folder(c.dir, error), c.says.empty()) << c.dir;
        if (!c.says.empty()) {
            EXPECT_NE(error.find(c.dir.string() + ": " + c.says), std::string::npos) << error;
        }
    }
}

// Only nothing, a regular file or a link may stand where a file is written: a device, a FIFO, a socket or
// a folder is refused before any work, and by the commit when it took the name during the work.
TEST_F(Folder, OnlyARegularFileOrALinkIsReplaced) {
    std::ofstream(dir_ / "plain") << "x";
    fs::create_symlink("/dev/null", dir_ / "link");
    fs::create_directory(dir_ / "folder");
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (dir_ / "socket").string();
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    struct Case {
        fs::path path;
        std::string says;  // empty: may be replaced
    };
    const Case cases[] = {
        {dir_ / "absent", ""},     {dir_ / "plain", ""},
        {dir_ / "link", ""},       {dir_ / "folder", "it is a folder"},
        {dir_ / "fifo", "it is a FIFO"}, {dir_ / "socket", "it is a socket"},
        {"/dev/null", "it is a device"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(check_output_target(c.path, error), c.says.empty()) << c.path;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    close(sock);
    // A FIFO laid at the name while the file was written stays, and the file is not left behind.
    std::string error;
    OutputFile file;
    ASSERT_TRUE(file.open(dir_ / "late", error)) << error;
    ASSERT_EQ(mkfifo((dir_ / "late").c_str(), 0600), 0);
    EXPECT_FALSE(file.commit(error));
    EXPECT_NE(error.find("it is a FIFO"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_fifo(dir_ / "late"));
    EXPECT_EQ(files(), (std::vector<std::string>{"fifo", "folder", "late", "link", "plain", "socket"}));
}

// A PNG file's pixels as 8-bit red, green, blue and alpha, read back by libpng; its size in `width`,
// `height`.
std::vector<std::uint8_t> decode_png(const fs::path& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    width = static_cast<int>(image.width), height = static_cast<int>(image.height);
    return pixels;
}

TEST_F(Folder, PngFilesHoldExactlyThePicturesPixels) {
    // The screen, through its palette: a pixel of every attribute on a row of its own, one entry changed.
    Screen screen;
    screen.set_palette_entry(5, 63 * 65536 + 7 * 256 + 1);  // blue 63, green 7, red 1
    for (int a = 0; a < 16; ++a) screen.set_pixel(static_cast<float>(a * 3 + 1), static_cast<float>(a * 5 + 2), a);
    std::string error;
    ASSERT_TRUE(write_png(dir_ / "screen.png", screen, error)) << error;
    int width = 0, height = 0;
    auto pixels = decode_png(dir_ / "screen.png", width, height);
    ASSERT_EQ(width, Screen::kWidth);
    ASSERT_EQ(height, Screen::kHeight);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb6 c = screen.palette()[screen.at(x, y)];
            const std::uint8_t* p = &pixels[static_cast<std::size_t>((y * width + x) * 4)];
            ASSERT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{component_8bit(c.red), component_8bit(c.green),
                                                                    component_8bit(c.blue), 255}))
                << x << ", " << y;
        }
    }

    // Full colour with transparency, not square, so that rows and columns cannot be swapped unseen.
    RgbaPicture picture{5, 3, {}};
    for (int i = 0; i < 5 * 3 * 4; ++i) picture.rgba.push_back(static_cast<std::uint8_t>(i * 17 + 3));
    ASSERT_TRUE(write_png(dir_ / "icon.png", picture, error)) << error;
    pixels = decode_png(dir_ / "icon.png", width, height);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(pixels, picture.rgba);
    EXPECT_EQ(files(), (std::vector<std::string>{"icon.png", "screen.png"}));

    // A folder that is not there: nothing written, the file named with the reason.
    EXPECT_FALSE(write_png(dir_ / "absent" / "icon.png", picture, error));
    EXPECT_EQ(error, "cannot write " + (dir_ / "absent" / "icon.png").string() + ": No such file or directory");
}

TEST(SnapshotName, IsExactToTheMicrosecondAndSortsByTime) {
    EXPECT_EQ(snapshot_name(20 * kSecond + 250'000), "frame-0020.000250.png");
    EXPECT_EQ(snapshot_name(73 * kSecond + 753'169'000), "frame-0073.753169.png");
    EXPECT_EQ(snapshot_name(20 * kSecond), "frame-0020.000.png");
    EXPECT_EQ(snapshot_name(80 * kSecond + kSecond / 2), "frame-0080.500.png");
    EXPECT_EQ(snapshot_name(1234567 * kSecond), "frame-1234567.000.png");
    EXPECT_EQ(snapshot_name(1234568 * kSecond), "frame-1234568.000.png");
    EXPECT_EQ(snapshot_name(kSecond / 1000), "frame-0000.001.png");
    EXPECT_EQ(seconds_text(80 * kSecond + kSecond / 2), "80.5");
    EXPECT_EQ(seconds_text(45 * kSecond), "45");
}

TEST(RenderOptions, ListsAddUpAndSnapTimesAreTakenToTheMicrosecond) {
    std::string error;
    const auto options = parse_render_options(
        {"--keys", "40:x", "--snap", "3,1.0004,2.0000004", "--keys", "41:Esc", "--snap", "2.5", "--seed", "-1",
         "--start", "7:05:09.5"},
        error);
    ASSERT_TRUE(options) << error;
    ASSERT_EQ(options->keys.size(), 2u);
    EXPECT_EQ(options->keys[1].at, 41 * kSecond);
    EXPECT_EQ(options->snaps, (std::vector<Nanos>{1'000'400'000, 2 * kSecond, 2'500'000'000, 3 * kSecond}));
    EXPECT_EQ(options->seed, -1.0f);
    EXPECT_EQ(options->start, (7 * 3600 + 5 * 60 + 9) * kSecond + kSecond / 2);
    EXPECT_FALSE(options->until);
    EXPECT_EQ(options->limit(), kHeadlessRunLimit);
}

TEST(RenderOptions, AnySeedASingleHoldsIsTakenAndRoundedToIt) {
    // Subnormal singles and numbers that round to zero are finite seeds too.
    const struct {
        const char* text;
        float seed;
    } good[] = {
        {"43200", 43200.0f}, {"-1.5", -1.5f},         {"1e-40", 1e-40f},        {"-1e-45", -1e-45f},
        {"1e-50", 0.0f},     {"0x1p-149", 0x1p-149f}, {"3.4e38", 3.4e38f},      {"-3.4028234e38", -3.4028234e38f},
    };
    for (const auto& c : good) {
        std::string error;
        const auto options = parse_render_options({"--seed", c.text}, error);
        ASSERT_TRUE(options) << c.text << ": " << error;
        EXPECT_EQ(options->seed, c.seed) << c.text;
    }
    for (const char* bad : {"", "x1", "1x", " 1", "1 ", "inf", "-inf", "nan", "1e39", "-3.5e38"}) {
        std::string error;
        EXPECT_FALSE(parse_render_options({"--seed", bad}, error)) << "'" << bad << "'";
        EXPECT_NE(error.find("bad --seed"), std::string::npos) << "'" << bad << "'";
    }
}

// Two stretches joined by a stand-in ffmpeg; a stand-in ffprobe counts the frames of the result. The
// first part lasts until the second starts, to the microsecond, whatever its file says.
TEST_F(Folder, AJoinedVideoIsKeptOnlyWithEveryFrame) {
    fs::create_directory(dir_ / "parts");
    std::ofstream(dir_ / "parts" / part_name(0, VideoContainer::Mp4)) << "first|";
    std::ofstream(dir_ / "parts" / part_name(1, VideoContainer::Mp4)) << "second|";
    // Joins the files the list names, read relative to the list as ffmpeg does, into the output.
    const auto ffmpeg = program("ffmpeg", R"(for a; do case $a in file:*parts.txt) list=${a#file:};; esac; last=$a; done
dir=$(dirname "$list"); { sed -n "s/^file '\(.*\)'$/\1/p" "$list" | while read -r p; do cat "$dir/$p"; done
grep '^duration' "$list"; } > "${last#file:}")");
    const auto ffprobe = program("ffprobe", "echo ${FRAMES:-1201}");
    // A name with a newline and a quote: in a list that quoted it badly it would name other files.
    const fs::path target = dir_ / "a\nfile 'x'.mp4";
    std::string error;
    const std::vector<Nanos> starts = {0, 12'500'001'000};
    ASSERT_TRUE(concatenate_videos(dir_ / "parts", starts, target, 1201, error, {ffmpeg, ffprobe})) << error;
    EXPECT_EQ(read(target), "first|second|duration 12.500001\n");
    fs::remove(target);

    setenv("FRAMES", "601", 1);
    EXPECT_FALSE(concatenate_videos(dir_ / "parts", starts, target, 1201, error, {ffmpeg, ffprobe}));
    unsetenv("FRAMES");
    EXPECT_EQ(error, "the joined video has 601 frames, not 1201; no video written");
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(files(), (std::vector<std::string>{"ffmpeg", "ffprobe", "parts"}));

    const auto failing = program("failing", "exit 1");
    EXPECT_FALSE(concatenate_videos(dir_ / "parts", starts, target, 1201, error, {failing, ffprobe}));
    EXPECT_EQ(error, "ffmpeg failed joining the parts (exit status 1); no video written");
    EXPECT_EQ(files(), (std::vector<std::string>{"failing", "ffmpeg", "ffprobe", "parts"}));
}

// The chroma of a 4:2:0 frame: at an even scale every sample is one pixel's own colour, never a mix.
TEST(ScaledFrames, AtAnEvenScaleNoChromaSampleMixesTwoPixels) {
    auto screen = std::make_unique<Screen>();
    // A checkerboard of bright red and black: every 2 x 2 block of the show mixes the two.
    for (int y = 0; y < Screen::kHeight; ++y)
        for (int x = 0; x < Screen::kWidth; ++x) screen->set_pixel(x, y, (x + y) % 2 ? 12 : 0);
    for (const int scale : {1, 2, 3, 4}) {
        std::vector<std::uint8_t> out;
        to_yuv420p(*screen, out, scale);
        const std::size_t width = 640u * scale, height = 480u * scale, pixels = width * height;
        ASSERT_EQ(out.size(), pixels * 3 / 2);
        const std::uint8_t* v = out.data() + pixels + pixels / 4;
        std::size_t mixed = 0;
        for (std::size_t i = 0; i < pixels / 4; ++i) mixed += v[i] != 128 && v[i] != 203;  // black, red
        if (scale % 2 == 0) EXPECT_EQ(mixed, 0u) << scale;
        else EXPECT_GT(mixed, 0u) << scale;
        // The luma plane is the show's pixels as blocks of scale x scale.
        const std::uint8_t* y = out.data();
        EXPECT_EQ(y[0], 16) << scale;
        EXPECT_EQ(y[scale - 1], 16) << scale;
        EXPECT_EQ(y[scale], 133) << scale;
        EXPECT_EQ(y[width * scale], 133) << scale;
        EXPECT_EQ(y[pixels - 1], 16) << scale;
    }
}

TEST(ScaledFrames, Pal8RepeatsEachPixelIntoABlock) {
    auto screen = std::make_unique<Screen>();
    screen->set_pixel(639, 479, 9);
    screen->set_pixel(1, 0, 5);
    std::vector<std::uint8_t> out;
    to_pal8(*screen, out, 3);
    const std::size_t width = 1920, pixels = width * 1440;
    ASSERT_EQ(out.size(), pixels + 1024);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 5);
    EXPECT_EQ(out[2 * width + 5], 5);
    EXPECT_EQ(out[2 * width + 6], 0);
    EXPECT_EQ(out[pixels - 1], 9);
    EXPECT_EQ(out[pixels - 3 * width - 1], 0);
    EXPECT_EQ(out[pixels - 2 * width - 3], 9);
}

}  // namespace
}  // namespace vk
