// Recording: which frames each presented picture fills, the frames' bytes, and a recorder that leaves
// either a whole video or nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/scratch_folder.h"
#include "tools/video.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
constexpr Nanos kMs = kSecond / 1000;

TEST(ContainerFor, FollowsTheExtension) {
    struct Case {
        const char* path;
        std::optional<VideoContainer> expected;
    };
    const Case cases[] = {
        {"show.mp4", VideoContainer::Mp4},      {"/tmp/a/SHOW.MP4", VideoContainer::Mp4},
        {"show.webm", VideoContainer::Webm},    {"x.Gif", VideoContainer::Gif},
        {"show.avi", std::nullopt},             {"show", std::nullopt},
        {"dir.mp4/show", std::nullopt},         {".mp4", std::nullopt},
        {"show.mp4.part", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(container_for(c.path), c.expected) << c.path;
}

TEST(FfmpegArguments, ReadTheFrameFormatAtTheContainersRateAndWriteAFileNotAProtocol) {
    for (const auto container : {VideoContainer::Mp4, VideoContainer::Webm, VideoContainer::Gif}) {
        const auto args = ffmpeg_arguments(container, "a:b.mp4");
        const std::string rate = std::to_string(frame_rate_for(container));
        auto after = [&](const std::string& option) {
            for (std::size_t i = 0; i + 1 < args.size(); ++i)
                if (args[i] == option) return args[i + 1];
            return std::string();
        };
        EXPECT_EQ(after("-i"), "pipe:0");
        EXPECT_EQ(after("-video_size"), "640x480");
        EXPECT_EQ(after("-pixel_format"), frame_format_for(container) == FrameFormat::Yuv420p ? "yuv420p" : "pal8");
        EXPECT_EQ(after("-framerate"), rate);
        EXPECT_EQ(after("-r"), rate);
        EXPECT_EQ(args.back(), "file:a:b.mp4");
    }
    EXPECT_EQ(frame_rate_for(VideoContainer::Mp4), 60);
    EXPECT_EQ(frame_rate_for(VideoContainer::Webm), 60);
}

// A present at time t takes over from the frame at t on; frames strictly before t still show the picture
// before it.
TEST(FrameSchedule, EachFrameShowsTheLatestPictureAtItsTime) {
    struct Case {
        const char* what;
        std::vector<Nanos> presents;
        Nanos end;
        std::vector<std::int64_t> expected;  // frames before each present, then the frames at the end
    };
    const Nanos f = kSecond / 60;  // rounded down: just before frame 1
    const Case cases[] = {
        {"a present at 0 replaces the black first frame", {0}, 0, {0, 1}},
        {"a present after frame 0's time misses it", {1}, f, {1, 1}},
        {"a present exactly at frame 30's time shows in frame 30", {kSecond / 2}, kSecond / 2, {30, 1}},
        {"pictures within one frame: only the last is seen", {1 * kMs, 2 * kMs, 3 * kMs}, 10 * kMs, {1, 0, 0, 1}},
        {"a long still picture is held", {0, 5 * kSecond}, 5 * kSecond, {0, 300, 1}},
        {"one second ends on its 61st frame", {}, kSecond, {61}},
        {"the end between frames", {}, kSecond + 5 * kMs, {61}},
    };
    for (const auto& c : cases) {
        FrameSchedule schedule(60);
        std::vector<std::int64_t> got;
        for (const Nanos t : c.presents) got.push_back(schedule.advance_to(t));
        got.push_back(schedule.finish_at(c.end));
        EXPECT_EQ(got, c.expected) << c.what;
        std::int64_t total = 0;
        for (auto n : got) total += n;
        EXPECT_EQ(schedule.frames(), total) << c.what;
    }
}

TEST(FrameSchedule, EndingRightAfterTheLastFrameStillShowsTheLastPicture) {
    FrameSchedule schedule(60);
    EXPECT_EQ(schedule.advance_to(kSecond), 60);
    EXPECT_EQ(schedule.advance_to(kSecond + kMs), 1);  // frame 60 shows the picture of 1 s
    EXPECT_EQ(schedule.finish_at(kSecond + kMs), 1);   // frame 61 shows the last one
}

TEST(FrameSchedule, FiftyFramesASecond) {
    FrameSchedule schedule(50);
    EXPECT_EQ(schedule.advance_to(kSecond), 50);
    EXPECT_EQ(schedule.finish_at(2 * kSecond), 51);
}

// Attribute 15 bright white, 0 black, 12 bright red in the default palette.
TEST(FrameConversion, YuvIsStudioRangeBt601WithChromaAveragedOverTwoByTwo) {
    auto screen = std::make_unique<Screen>();
    screen->set_pixel(0, 0, 15);
    screen->set_pixel(1, 0, 15);
    screen->set_pixel(0, 1, 15);
    screen->set_pixel(1, 1, 15);
    screen->set_pixel(2, 0, 12);  // one red pixel in the second block, three black
    std::vector<std::uint8_t> out;
    to_yuv420p(*screen, out);
    constexpr std::size_t kPixels = 640 * 480;
    ASSERT_EQ(out.size(), kPixels * 3 / 2);
    const std::uint8_t* y = out.data();
    const std::uint8_t* u = y + kPixels;
    const std::uint8_t* v = u + kPixels / 4;
    EXPECT_EQ(y[0], 235);
    EXPECT_EQ(y[640 + 1], 235);
    EXPECT_EQ(y[3], 16);
    EXPECT_EQ(u[0], 128);
    EXPECT_EQ(v[0], 128);
    // Bright red is (255, 85, 85): Y 133, Cb 102.8, Cr 202.7 alone; with three black pixels the block's
    // chroma moves a quarter of the way from neutral.
    EXPECT_EQ(y[2], 133);
    EXPECT_EQ(u[1], 122);
    EXPECT_EQ(v[1], 147);
    EXPECT_EQ(u[kPixels / 4 - 1], 128);

    // Colours follow the palette, not the attribute.
    screen->set_palette_entry(15, 0);
    to_yuv420p(*screen, out);
    EXPECT_EQ(out[0], 16);
}

// A picture with something in every row, so each row and chroma row holds a colour of its own.
std::unique_ptr<Screen> striped_picture() {
    auto screen = std::make_unique<Screen>();
    for (int y = 0; y < Screen::kHeight; ++y) screen->draw_line(0, y, static_cast<float>((y * 7) % 640), y, y % 16);
    return screen;
}

// Converting only the rows that changed must give the very frame a whole conversion gives: the rows of a
// change, the chroma rows that share a row with it (at odd scales too), the palette, and a frame of
// another scale.
TEST(FrameConversion, ConvertingTheChangedRowsGivesTheWholeFrame) {
    struct Case {
        const char* name;
        void (*change)(Screen&);
    };
    const Case cases[] = {
        {"nothing", [](Screen&) {}},
        {"a pixel of an odd row", [](Screen& s) { s.set_pixel(5, 1, 12); }},
        {"a pixel of an even row", [](Screen& s) { s.set_pixel(600, 200, 3); }},
        {"the first and the last row", [](Screen& s) { s.set_pixel(0, 0, 9), s.set_pixel(639, 479, 9); }},
        {"a box", [](Screen& s) { s.fill_box(100, 101, 300, 140, 14); }},
        {"the palette", [](Screen& s) { s.set_palette_entry(4, 63); }},
        {"the palette and a row", [](Screen& s) { s.set_palette_entry(0, 63 * 256), s.set_pixel(9, 9, 1); }},
    };
    for (const int scale : {1, 2, 3}) {
        for (const auto& c : cases) {
            const auto before = striped_picture();
            auto after = std::make_unique<Screen>(*before);
            c.change(*after);
            std::vector<std::uint8_t> updated, whole;
            to_yuv420p(*before, updated, scale);
            update_yuv420p(*after, *before, updated, scale);
            to_yuv420p(*after, whole, scale);
            EXPECT_TRUE(updated == whole) << c.name << " at scale " << scale;
        }
    }
    // A frame of another size is made whole.
    const auto before = striped_picture();
    std::vector<std::uint8_t> updated, whole;
    to_yuv420p(*before, updated, 1);
    update_yuv420p(*before, *before, updated, 2);
    to_yuv420p(*before, whole, 2);
    EXPECT_TRUE(updated == whole);
}

TEST(FrameConversion, Pal8KeepsAttributesAndWidensThePalette) {
    auto screen = std::make_unique<Screen>();
    screen->set_pixel(639, 479, 9);
    screen->set_palette_entry(9, 63 * 65536 + 21 * 256 + 1);  // blue 63, green 21, red 1
    std::vector<std::uint8_t> out;
    to_pal8(*screen, out);
    ASSERT_EQ(out.size(), 640 * 480 + 1024u);
    EXPECT_EQ(out[640 * 480 - 1], 9);
    EXPECT_EQ(out[0], 0);
    std::uint32_t entry = 0;
    std::memcpy(&entry, out.data() + 640 * 480 + 9 * 4, 4);
    EXPECT_EQ(entry, 0xff0455ffu);  // 1 -> 4, 21 -> 85, 63 -> 255
    std::memcpy(&entry, out.data() + 640 * 480 + 16 * 4, 4);
    EXPECT_EQ(entry, 0xff000000u);  // unused entries opaque black, never transparent
}

// With the colours of the whole run, every frame has one palette and each pixel the entry of its colour.
TEST(FrameConversion, Pal8WithTheRunsColoursKeepsOnePaletteThroughout) {
    auto screen = std::make_unique<Screen>();
    ColourTable table;
    table.add(screen->palette());
    screen->set_palette_entry(1, 63);  // attribute 1 becomes bright red (63, 0, 0): a colour not seen yet
    table.add(screen->palette());
    table.add(screen->palette());  // the same palette again adds nothing
    ASSERT_TRUE(table.fits());
    const std::size_t before = table.colours().size();
    EXPECT_EQ(table.colours()[before - 1], 0xffff0000u);
    screen->set_pixel(0, 0, 1);
    screen->set_pixel(1, 0, 15);
    std::vector<std::uint8_t> first, second;
    to_pal8(*screen, first, 1, &table);
    screen->set_palette_entry(1, 0);  // attribute 1 black again: the pixel's entry changes, not the palette
    to_pal8(*screen, second, 1, &table);
    constexpr std::size_t kPixels = 640 * 480;
    EXPECT_TRUE(std::equal(first.begin() + kPixels, first.end(), second.begin() + kPixels));
    EXPECT_EQ(first[0], before - 1);
    EXPECT_EQ(second[0], table.index_of(0xff000000u));
    std::uint32_t entry = 0;
    std::memcpy(&entry, first.data() + kPixels + 4 * first[1], 4);
    EXPECT_EQ(entry, 0xffffffffu);  // bright white wherever the table has put it
}

class Recorder : public testing::ScratchFolder {
protected:
    // Stand-ins: an ffmpeg that copies the raw frames into the file it is given last, and an ffprobe that
    // counts the whole 4:2:0 frames in the file it is given as descriptor 3; or, with `body`, an ffmpeg of
    // the test's own.
    Encoder encoder(const std::string& body = "for last; do :; done; cat > \"${last#file:}\"") {
        return {program("fake-ffmpeg", body), program("fake-ffprobe", "echo $(( $(wc -c < /dev/fd/3) / 460800 ))")};
    }
};

TEST_F(Recorder, WritesEveryFrameAndMovesTheFileIntoPlace) {
    // Copies the frames to the output named last on its command line.
    const auto fake = encoder();
    std::string error;
    const std::string out = (dir_ / "show.mp4").string();
    auto recorder = VideoRecorder::start(out, error, fake);
    ASSERT_TRUE(recorder) << error;
    auto screen = std::make_unique<Screen>();
    screen->set_pixel(0, 0, 15);
    EXPECT_TRUE(recorder->presented(*screen, kSecond / 2));   // 30 black frames
    EXPECT_TRUE(recorder->presented(*screen, kSecond));       // 30 frames of the first picture
    ASSERT_TRUE(recorder->finish(2 * kSecond, error)) << error;  // 61 of the second
    EXPECT_EQ(recorder->frames_written(), 121);
    EXPECT_EQ(files(), (std::vector<std::string>{"fake-ffmpeg", "fake-ffprobe", "show.mp4"}));

    constexpr std::size_t kFrame = 640 * 480 * 3 / 2;
    ASSERT_EQ(fs::file_size(out), 121 * kFrame);
    std::ifstream in(out, std::ios::binary);
    std::vector<char> bytes(121 * kFrame);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[29 * kFrame]), 16);    // last black frame
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[30 * kFrame]), 235);   // first with the white pixel
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[120 * kFrame]), 235);
}

// Each frame holds its own picture, whatever changed from the picture converted before it.
TEST_F(Recorder, EachFrameIsItsPicturesWholeConversion) {
    const auto fake = encoder();
    std::string error;
    const std::string out = (dir_ / "show.mp4").string();
    auto recorder = VideoRecorder::start(out, error, fake);
    ASSERT_TRUE(recorder) << error;
    std::vector<std::unique_ptr<Screen>> pictures;
    pictures.push_back(striped_picture());
    pictures.push_back(std::make_unique<Screen>(*pictures.back()));
    pictures.back()->fill_box(10, 11, 20, 30, 15);
    pictures.push_back(std::make_unique<Screen>(*pictures.back()));  // not shown in any frame
    pictures.back()->fill_box(0, 200, 639, 210, 2);
    pictures.push_back(std::make_unique<Screen>(*pictures.back()));
    pictures.back()->set_pixel(3, 3, 7);
    pictures.push_back(std::make_unique<Screen>(*pictures.back()));
    pictures.back()->set_palette_entry(15, 63 * 65536);
    // Frame k at k / 60 s shows the latest picture presented at or before it: the third is replaced
    // before any frame shows it.
    const Nanos at[] = {0, 10 * kMs, 20 * kMs, 21 * kMs, 40 * kMs};
    const std::size_t frame_of[] = {0, 1, 3, 4, 4};  // frames 0 to 4 show these pictures
    for (std::size_t i = 0; i < pictures.size(); ++i) ASSERT_TRUE(recorder->presented(*pictures[i], at[i]));
    ASSERT_TRUE(recorder->finish(70 * kMs, error)) << error;
    ASSERT_EQ(recorder->frames_written(), 5);

    std::ifstream in(out, std::ios::binary);
    for (std::size_t k = 0; k < 5; ++k) {
        std::vector<std::uint8_t> expected;
        to_yuv420p(*pictures[frame_of[k]], expected);
        std::vector<std::uint8_t> frame(expected.size());
        in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
        EXPECT_TRUE(frame == expected) << "frame " << k;
    }
}

// A stretch of the video: only its frames are written, and the recorder says when it has them all.
TEST_F(Recorder, WritesOnlyTheFramesOfItsRange) {
    const auto fake = encoder();
    struct Case {
        FrameRange range;
        std::int64_t frames;
        bool done_after_first_second;
    };
    const Case cases[] = {{{0, 30}, 30, true}, {{30, 90}, 60, false}, {{90, -1}, 31, false}, {{0, -1}, 121, false}};
    constexpr std::size_t kFrame = 640 * 480 * 3 / 2;
    for (const auto& c : cases) {
        std::string error;
        const std::string out = (dir_ / "part.mp4").string();
        auto recorder = VideoRecorder::start(out, error, fake, c.range);
        ASSERT_TRUE(recorder) << error;
        auto screen = std::make_unique<Screen>();
        screen->set_pixel(0, 0, 15);
        recorder->presented(*screen, kSecond / 2);  // from frame 30 on: white top-left pixel
        recorder->presented(*screen, kSecond);
        EXPECT_EQ(recorder->range_done(), c.done_after_first_second) << c.range.first;
        ASSERT_TRUE(recorder->finish(2 * kSecond, error)) << error;
        EXPECT_EQ(recorder->frames_written(), c.frames) << c.range.first;
        ASSERT_EQ(fs::file_size(out), static_cast<std::uintmax_t>(c.frames) * kFrame) << c.range.first;
        std::ifstream in(out, std::ios::binary);
        const int first_y = in.get();
        EXPECT_EQ(first_y, c.range.first >= 30 ? 235 : 16) << c.range.first;
    }
}

TEST_F(Recorder, LeavesNoFileWhenFfmpegCannotRunOrFails) {
    struct Case {
        const char* what;
        std::string program;
        const char* says;
    };
    const Case cases[] = {
        {"missing", (dir_ / "no-such-ffmpeg").string(), "cannot run"},
        {"exits at once", program("failing", "exit 1"), "ffmpeg failed (exit status 1)"},
        {"dies half way", program("dying", "head -c 1000000 >/dev/null; kill -9 $$"), "ffmpeg failed (signal"},
        {"writes, then fails", program("late", "for last; do :; done; cat > \"${last#file:}\"; exit 2"),
         "ffmpeg failed (exit status 2)"},
        // As ffmpeg does when the device fills up as it writes the end of the file.
        {"loses the end but says all is well",
         program("short", "for last; do :; done; head -c 4608000 > \"${last#file:}\"; cat > /dev/null"),
         "ffmpeg stored 10 of the 61 frames; no video written"},
    };
    const std::string probe = encoder().ffprobe;
    auto screen = std::make_unique<Screen>();
    for (const auto& c : cases) {
        const auto before = files();
        std::string error;
        auto recorder = VideoRecorder::start((dir_ / "show.webm").string(), error, {c.program, probe});
        if (recorder) {
            for (int i = 1; i <= 10; ++i) recorder->presented(*screen, i * kSecond / 10);
            EXPECT_FALSE(recorder->finish(kSecond, error)) << c.what;
        }
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(files(), before) << c.what;
    }
}

TEST_F(Recorder, AnAbandonedRecordingLeavesNoFile) {
    const auto fake = encoder();
    const auto before = files();
    {
        std::string error;
        auto recorder = VideoRecorder::start((dir_ / "show.gif").string(), error, fake);
        ASSERT_TRUE(recorder) << error;
        auto screen = std::make_unique<Screen>();
        EXPECT_TRUE(recorder->presented(*screen, kSecond));
    }
    EXPECT_EQ(files(), before);
}

TEST_F(Recorder, ADirectoryThatIsNotThereIsAnError) {
    std::string error;
    EXPECT_FALSE(VideoRecorder::start((dir_ / "absent" / "show.mp4").string(), error, Encoder("/bin/cat")));
    EXPECT_NE(error.find("cannot write " + (dir_ / "absent" / "show.mp4").string() + ": No such file"),
              std::string::npos) << error;
    EXPECT_FALSE(VideoRecorder::start((dir_ / "show.mkv").string(), error, Encoder("/bin/cat")));
    EXPECT_NE(error.find("format"), std::string::npos) << error;
}

}  // namespace
}  // namespace vk
