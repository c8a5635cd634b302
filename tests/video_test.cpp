// Recording: which frames each presented picture fills, the frames' bytes and times, and a recorder that leaves
// either a whole video or nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// A timed video reads the stamped stream and keeps every frame's own time; a GIF reads raw frames at its
// constant rate. Either way the output is a file, never a protocol.
TEST(FfmpegArguments, ReadTheStreamAsTheContainerTakesItAndWriteAFileNotAProtocol) {
    struct Case {
        VideoContainer container;
        std::vector<std::pair<std::string, std::string>> options;  // option, the value that follows it
    };
    const Case cases[] = {
        // An .mp4's frames come coded: ffmpeg copies them into the file.
        {VideoContainer::Mp4,
         {{"-f", "matroska"}, {"-i", "pipe:0"}, {"-c:v", "copy"}, {"-video_track_timescale", "1000000"}}},
        {VideoContainer::Webm, {{"-f", "matroska"}, {"-i", "pipe:0"}, {"-fps_mode", "passthrough"}, {"-threads", "3"}}},
        {VideoContainer::Gif,
         {{"-f", "rawvideo"}, {"-pixel_format", "pal8"}, {"-video_size", "1280x960"}, {"-framerate", "50"},
          {"-i", "pipe:0"}, {"-r", "50"}}},
    };
    for (const auto& c : cases) {
        const auto args = ffmpeg_arguments(c.container, "a:b.mp4", 2, 3);
        for (const auto& [option, value] : c.options) {
            const auto at = std::find(args.begin(), args.end(), option);
            ASSERT_NE(at, args.end()) << option;
            ASSERT_NE(at + 1, args.end()) << option;
            EXPECT_EQ(*(at + 1), value) << option;
        }
        EXPECT_EQ(args.back(), "file:a:b.mp4");
    }
    EXPECT_TRUE(timed_frames(VideoContainer::Mp4));
    EXPECT_TRUE(timed_frames(VideoContainer::Webm));
    EXPECT_FALSE(timed_frames(VideoContainer::Gif));
}

// The stretches fit the memory and share the CPUs; a scale too large for several fits in one stream
// with fewer threads.
TEST(PlanStretches, ShareTheCpusWithinTheMemory) {
    struct Case {
        int scale;
        std::int64_t cpus, memory;
        Nanos length;
        std::int64_t stretches;
    };
    constexpr std::int64_t kGb = 1ll << 30;
    const Case cases[] = {
        {2, 15, 20 * kGb, 90 * kSecond, 7},  // the CPUs: two threads each
        {3, 15, 20 * kGb, 90 * kSecond, 4},  // memory, not the CPUs, keeps it to four
        {1, 15, 20 * kGb, 90 * kSecond, 7},
        {2, 15, 20 * kGb, 25 * kSecond, 2},  // no stretch under ten seconds
        {2, 2, 20 * kGb, 90 * kSecond, 1},
        {4, 15, 20 * kGb, 90 * kSecond, 2},  // two of four threads each
        // Two stretches of two threads would fit, but one stream gets more than twice their threads.
        {4, 15, 1200ll << 20, 90 * kSecond, 1},
        {2, 64, 20 * kGb, 900 * kSecond, 8},  // at most eight
        {2, 15, 600ll << 20, 90 * kSecond, 3},  // the free memory, when it is less than the budget
        {4, 15, 100ll << 20, 90 * kSecond, 1},
    };
    for (const auto& c : cases) {
        const StretchPlan plan = plan_stretches(VideoContainer::Mp4, c.scale, c.length, c.cpus, c.memory);
        const std::string what = "scale " + std::to_string(c.scale) + ", " + std::to_string(c.cpus) + " CPUs";
        EXPECT_EQ(plan.stretches, c.stretches) << what;
        EXPECT_GE(plan.threads, 1) << what;
        EXPECT_LE(plan.stretches * plan.threads, std::max<std::int64_t>(c.cpus, 1)) << what;
        if (plan.threads > 1) {
            EXPECT_LE(plan.stretches * encoder_memory(VideoContainer::Mp4, c.scale, plan.threads),
                      std::min(c.memory, kEncoderMemoryBudget))
                << what;
        }
    }
    EXPECT_EQ(plan_stretches(VideoContainer::Gif, 1, 90 * kSecond, 15, 20 * kGb).stretches, 1);
    // VP9 holds more frames than x264: fewer of its encoders fit side by side.
    EXPECT_EQ(plan_stretches(VideoContainer::Webm, 2, 90 * kSecond, 15, 20 * kGb).stretches, 5);
    EXPECT_EQ(plan_stretches(VideoContainer::Webm, 1, 90 * kSecond, 15, 20 * kGb).stretches, 7);
}

// The stretches share out the encoders' work: a busy stretch of the show gets more of them, a new scene
// starts one of its own, and a picture that repeats the one before never starts one.
TEST(StretchStarts, ShareTheWorkAndStartAtNewScenes) {
    constexpr std::int64_t kArea = 640 * 480;
    // `count` pictures from `from` on, every `step`, each changing `changed` pixels.
    auto run = [](Nanos from, Nanos step, int count, std::int64_t changed) {
        std::vector<PresentedPicture> pictures;
        for (int k = 0; k < count; ++k) pictures.push_back({from + k * step, changed, false});
        return pictures;
    };
    auto join = [](std::vector<PresentedPicture> a, const std::vector<PresentedPicture>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Nanos s = kSecond;
    // A new scene at 30 s in a run of small changes.
    auto scene = join(run(0, s / 10, 300, 100), join({{30 * s, kArea, false}}, run(30 * s + s / 10, s / 10, 300, 100)));
    // Pictures that each repeat the one before (nothing changed) around 20 s.
    auto repeats = join(run(0, s / 10, 200, 100), join(run(20 * s, s / 100, 50, 0), run(21 * s, s / 10, 200, 100)));
    // Pictures that change only the palette: every pixel may look different, though none was drawn.
    auto palettes = run(20 * s, s / 10, 200, 0);
    for (auto& p : palettes) p.palette = true;
    struct Case {
        const char* what;
        std::vector<PresentedPicture> pictures;
        std::int64_t parts;
        Nanos grain;
        std::vector<Nanos> expected;
    };
    const Case cases[] = {
        {"even pictures, even stretches", run(0, s / 10, 400, 100), 4, 1, {0, 10 * s, 20 * s, 30 * s}},
        {"twice the pictures a second in the second half: the same pictures in each stretch",
         join(run(0, s / 10, 200, 100), run(20 * s, s / 20, 400, 100)), 4, 1, {0, 15 * s, 25 * s, 32 * s + s / 2}},
        {"larger changes cost more: the stretch that holds them is shorter",
         join(run(0, s / 10, 200, 100), run(20 * s, s / 10, 200, kArea / 2 - 1)), 2, 1, {0, 25 * s}},
        {"a new palette costs as much as a picture changed all over", join(run(0, s / 10, 200, 100), palettes), 2, 1,
         {0, 26 * s + 7 * s / 10}},
        {"a new scene starts a stretch, each side gets its share", scene, 4, 1, {0, 15 * s, 30 * s, 45 * s}},
        {"but not where a stretch would take more than a tenth longer than the even cut's", scene, 3, 1,
         {0, 20 * s + s / 10, 40 * s}},
        {"more new scenes than stretches: shared out evenly",
         join(run(0, s, 10, kArea), run(10 * s, s, 10, 100)), 2, 1, {0, 7 * s}},
        {"a repeated picture does not start a stretch", repeats, 2, 1, {0, 21 * s}},
        {"whole milliseconds for a .webm", run(7'654'321, s / 10, 400, 100), 2, s / 1000, {0, 20'007 * s / 1000}},
        {"fewer pictures than stretches", run(0, s, 2, 100), 4, 1, {0, s}},
        {"one stretch", run(0, s, 20, 100), 1, 1, {0}},
        {"nothing changed at all", run(0, s, 20, 0), 4, 1, {0}},
    };
    for (const auto& c : cases) EXPECT_EQ(stretch_starts(c.pictures, c.parts, c.grain), c.expected) << c.what;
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
    for (const int scale : {1, 2, 3, 4}) {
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

// At an even scale each sample of all three planes is the colour of the one pixel of the show it lies in,
// as a picture of that colour alone converts at scale 1, whatever its neighbours.
TEST(FrameConversion, AtAnEvenScaleEverySampleIsItsPixelsOwnColour) {
    auto screen = striped_picture();
    screen->set_palette_entry(5, 0x3f1020);
    std::array<std::array<std::uint8_t, 3>, 16> own{};
    for (std::uint8_t a = 0; a < 16; ++a) {
        auto plain = std::make_unique<Screen>(*screen);
        plain->fill_box(0, 0, 639, 479, a);
        std::vector<std::uint8_t> out;
        to_yuv420p(*plain, out, 1);
        own[a] = {out[0], out[640 * 480], out[640 * 480 * 5 / 4]};
    }
    for (const int scale : {2, 4}) {
        std::vector<std::uint8_t> out;
        to_yuv420p(*screen, out, scale);
        const std::size_t width = 640u * scale, pixels = width * 480u * scale;
        ASSERT_EQ(out.size(), pixels * 3 / 2);
        std::size_t wrong = 0;
        for (std::size_t y = 0; y < 480u * scale; ++y)
            for (std::size_t x = 0; x < width; ++x) {
                const auto a = screen->row(static_cast<int>(y) / scale)[x / scale] & 15;
                wrong += out[y * width + x] != own[a][0];
                if (x % 2 || y % 2) continue;
                const std::size_t c = pixels + y / 2 * (width / 2) + x / 2;
                wrong += out[c] != own[a][1];
                wrong += out[c + pixels / 4] != own[a][2];
            }
        EXPECT_EQ(wrong, 0u) << "scale " << scale;
    }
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

// The frames of a timed stream as the recorder wrote it: each one's time (in the stream's ticks) and bytes.
struct TimedFrame {
    std::int64_t at;
    std::vector<std::uint8_t> bytes;
    bool key;
    std::int64_t duration = 0;  // 0: none given
};

std::uint64_t unsigned_at(const std::vector<std::uint8_t>& data, std::size_t at, std::uint64_t length) {
    std::uint64_t value = 0;
    for (std::uint64_t i = 0; i < length; ++i) value = value << 8 | data.at(at + i);
    return value;
}

// A Block or SimpleBlock at `at`: track 1, a relative time of 0, its flags, the frame.
TimedFrame block_at(const std::vector<std::uint8_t>& data, std::size_t at, std::uint64_t length, std::int64_t time) {
    EXPECT_EQ(data.at(at), 0x81);
    EXPECT_EQ(data.at(at + 3) & 0x7f, 0);
    return {time,
            {data.begin() + static_cast<std::ptrdiff_t>(at + 4), data.begin() + static_cast<std::ptrdiff_t>(at + length)},
            data.at(at + 3) == 0x80};
}

// Reads EBML: an element's ID (its marker bits kept) or size (without them) at `at`.
std::uint64_t ebml_number(const std::vector<std::uint8_t>& data, std::size_t& at, bool id) {
    const std::uint8_t first = data.at(at);
    int length = 1;
    while (length <= 8 && !(first & (0x80 >> (length - 1)))) ++length;
    std::uint64_t value = id ? first : first & (0xff >> length);
    for (int i = 1; i < length; ++i) value = value << 8 | data.at(at + static_cast<std::size_t>(i));
    at += static_cast<std::size_t>(length);
    return value;
}

std::vector<TimedFrame> timed_frames_of(const std::vector<std::uint8_t>& data) {
    std::vector<TimedFrame> frames;
    std::size_t at = 0;
    while (at < data.size()) {
        const std::uint64_t id = ebml_number(data, at, true);
        const std::uint64_t size = ebml_number(data, at, false);
        if (id == 0x18538067) continue;  // the segment: its elements follow
        if (id == 0x1F43B675) {          // a cluster: its time, then one block
            const std::size_t end = at + size;
            std::int64_t time = -1;
            while (at < end) {
                const std::uint64_t inner = ebml_number(data, at, true);
                const std::uint64_t length = ebml_number(data, at, false);
                if (inner == 0xE7) {
                    time = static_cast<std::int64_t>(unsigned_at(data, at, length));
                } else if (inner == 0xA3) {
                    frames.push_back(block_at(data, at, length, time));
                } else if (inner == 0xA0) {
                    // A BlockGroup: a Block, its duration, and a reference to a frame before unless it is
                    // a key frame.
                    std::int64_t duration = 0;
                    bool key = true;
                    for (std::size_t g = at; g < at + length;) {
                        const std::uint64_t child = ebml_number(data, g, true);
                        const std::uint64_t child_length = ebml_number(data, g, false);
                        if (child == 0xA1) frames.push_back(block_at(data, g, child_length, time));
                        if (child == 0x9B) duration = static_cast<std::int64_t>(unsigned_at(data, g, child_length));
                        if (child == 0xFB) key = false;
                        g += child_length;
                    }
                    frames.back().key = key;
                    frames.back().duration = duration;
                }
                at += length;
            }
            continue;
        }
        at += size;
    }
    return frames;
}

std::vector<std::uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> yuv_of(const Screen& screen) {
    std::vector<std::uint8_t> frame;
    to_yuv420p(screen, frame);
    return frame;
}

class Recorder : public testing::ScratchFolder {
protected:
    // Stand-ins: an ffmpeg that copies what it reads into the file it is given last, and an ffprobe that
    // counts the whole frames of a GIF's raw stream (pal8: the pixels and a palette) in the file it is
    // given as descriptor 3; or, with `body`, an ffmpeg of the test's own. A timed stream is counted by
    // Debian's ffprobe itself, which so also shows that ffmpeg can read it.
    Encoder encoder(const std::string& body = "for last; do :; done; cat > \"${last#file:}\"") {
        return {program("fake-ffmpeg", body), program("fake-ffprobe", "echo $(( $(wc -c < /dev/fd/3) / 308224 ))")};
    }
    Encoder timed_encoder() { return {encoder().ffmpeg, "ffprobe"}; }
};

// A GIF runs at a constant rate: each frame shows the picture presented at or before its time.
TEST_F(Recorder, AGifWritesEveryFrameAndMovesTheFileIntoPlace) {
    const auto fake = encoder();
    std::string error;
    const std::string out = (dir_ / "show.gif").string();
    auto recorder = VideoRecorder::start(out, error, fake);
    ASSERT_TRUE(recorder) << error;
    auto screen = std::make_unique<Screen>();
    screen->set_pixel(0, 0, 15);
    EXPECT_TRUE(recorder->presented(*screen, kSecond / 2));   // 25 black frames
    EXPECT_TRUE(recorder->presented(*screen, kSecond));       // 25 frames of the first picture
    ASSERT_TRUE(recorder->finish(2 * kSecond, error)) << error;  // 51 of the second
    EXPECT_EQ(recorder->frames_written(), 101);
    EXPECT_EQ(files(), (std::vector<std::string>{"fake-ffmpeg", "fake-ffprobe", "show.gif"}));

    constexpr std::size_t kFrame = 640 * 480 + 1024;
    ASSERT_EQ(fs::file_size(out), 101 * kFrame);
    const auto bytes = file_bytes(out);
    EXPECT_EQ(bytes[24 * kFrame], 0);    // last black frame
    EXPECT_EQ(bytes[25 * kFrame], 15);   // first with the white pixel
    EXPECT_EQ(bytes[100 * kFrame], 15);
}

// A timed video holds each picture that differs from the one before once, stamped with its moment to the
// microsecond, each its own whole conversion; it starts with the black screen and holds its last picture
// again at the end, so that it lasts as long as the run.
TEST_F(Recorder, ATimedVideoHoldsEachDistinctPictureOnceAtItsMoment) {
    std::string error;
    const fs::path out = dir_ / "show.webm";
    auto recorder = VideoRecorder::start(out, error, timed_encoder());
    ASSERT_TRUE(recorder) << error;
    std::vector<std::unique_ptr<Screen>> pictures;
    pictures.push_back(striped_picture());
    pictures.push_back(std::make_unique<Screen>(*pictures.back()));  // the same again: no frame
    pictures.push_back(std::make_unique<Screen>(*pictures.back()));
    pictures.back()->fill_box(10, 11, 20, 30, 15);
    pictures.push_back(std::make_unique<Screen>(*pictures.back()));  // only the palette differs
    pictures.back()->set_palette_entry(15, 63 * 65536);
    const Nanos at[] = {10 * kMs, 20 * kMs, 40 * kMs, 50 * kMs + 500};
    for (std::size_t i = 0; i < pictures.size(); ++i) ASSERT_TRUE(recorder->presented(*pictures[i], at[i]));
    ASSERT_TRUE(recorder->finish(100 * kMs, error)) << error;
    EXPECT_EQ(recorder->frames_written(), 5);

    const auto frames = timed_frames_of(file_bytes(out));
    const Screen black;
    const std::vector<std::pair<std::int64_t, const Screen*>> expected = {
        {0, &black}, {10000, pictures[0].get()}, {40000, pictures[2].get()}, {50001, pictures[3].get()},
        {100000, pictures[3].get()}};
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t k = 0; k < frames.size(); ++k) {
        EXPECT_EQ(frames[k].at, expected[k].first) << "frame " << k;
        EXPECT_TRUE(frames[k].key) << "frame " << k;
        EXPECT_TRUE(frames[k].bytes == yuv_of(*expected[k].second)) << "frame " << k;
    }
}

// A stretch starts with the picture on show at its start, counts its times from there, and is done with
// the first picture at or after its end; only the last stretch holds its picture again at the run's end.
// No two frames come less than a millisecond apart, which a .webm could not tell apart.
TEST_F(Recorder, AStretchHoldsThePicturesOfItsTimes) {
    std::vector<std::unique_ptr<Screen>> pictures;
    for (int i = 0; i < 4; ++i) {
        pictures.push_back(std::make_unique<Screen>());
        pictures.back()->fill_box(0, 0, 10 * i + 5, 3, 1 + i);
    }
    const Nanos at[] = {10 * kMs, 20 * kMs, 40 * kMs, 70 * kMs};
    const Screen black;
    struct Case {
        TimeRange range;
        std::vector<std::pair<std::int64_t, const Screen*>> frames;
        bool done;
    };
    const Case cases[] = {
        {{0, 30 * kMs}, {{0, &black}, {10000, pictures[0].get()}, {20000, pictures[1].get()}}, true},
        {{30 * kMs, 60 * kMs}, {{0, pictures[1].get()}, {10000, pictures[2].get()}}, true},
        {{60 * kMs, -1}, {{0, pictures[2].get()}, {10000, pictures[3].get()}, {40000, pictures[3].get()}}, false},
        {{20 * kMs, -1},
         {{0, pictures[1].get()}, {20000, pictures[2].get()}, {50000, pictures[3].get()}, {80000, pictures[3].get()}},
         false},
        // A picture less than a millisecond after the start is the stretch's first frame, at its start.
        {{9 * kMs + 500'000, -1},
         {{0, pictures[0].get()}, {10500, pictures[1].get()}, {30500, pictures[2].get()}, {60500, pictures[3].get()},
          {90500, pictures[3].get()}},
         false},
    };
    for (const auto& c : cases) {
        const std::string what = "from " + std::to_string(c.range.from / kMs) + " ms";
        std::string error;
        const fs::path out = dir_ / "part.webm";
        auto recorder = VideoRecorder::start(out, error, timed_encoder(), c.range);
        ASSERT_TRUE(recorder) << error;
        for (std::size_t i = 0; i < pictures.size(); ++i) recorder->presented(*pictures[i], at[i]);
        EXPECT_EQ(recorder->range_done(), c.done) << what;
        ASSERT_TRUE(recorder->finish(100 * kMs, error)) << what << ": " << error;
        const auto frames = timed_frames_of(file_bytes(out));
        ASSERT_EQ(frames.size(), c.frames.size()) << what;
        EXPECT_EQ(recorder->frames_written(), static_cast<std::int64_t>(c.frames.size())) << what;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            EXPECT_EQ(frames[k].at, c.frames[k].first) << what << ", frame " << k;
            EXPECT_TRUE(frames[k].bytes == yuv_of(*c.frames[k].second)) << what << ", frame " << k;
        }
    }
}

// An .mp4's frames are coded here, at the same moments, and reach ffmpeg as H.264 in the stamped stream:
// a key frame first, each frame NAL units with their lengths.
TEST_F(Recorder, AnMp4GetsCodedFramesAtThePicturesMoments) {
    std::string error;
    const fs::path out = dir_ / "show.mp4";
    auto recorder = VideoRecorder::start(out, error, timed_encoder(), {}, 2, nullptr, 2);
    ASSERT_TRUE(recorder) << error;
    auto picture = striped_picture();
    ASSERT_TRUE(recorder->presented(*picture, 10 * kMs));
    ASSERT_TRUE(recorder->presented(*picture, 20 * kMs));  // the same again: no frame
    picture->fill_box(10, 11, 20, 30, 15);
    ASSERT_TRUE(recorder->presented(*picture, 40 * kMs));
    ASSERT_TRUE(recorder->finish(100 * kMs, error)) << error;
    EXPECT_EQ(recorder->frames_written(), 4);

    const auto bytes = file_bytes(out);
    const std::string track(bytes.begin(), bytes.begin() + std::min<std::ptrdiff_t>(400, static_cast<std::ptrdiff_t>(bytes.size())));
    EXPECT_NE(track.find("V_MPEG4/ISO/AVC"), std::string::npos);
    const auto frames = timed_frames_of(bytes);
    const std::int64_t expected[] = {0, 10000, 40000, 100000};
    ASSERT_EQ(frames.size(), std::size(expected));
    for (std::size_t k = 0; k < frames.size(); ++k) {
        EXPECT_EQ(frames[k].at, expected[k]) << "frame " << k;
        std::size_t at = 0;
        while (at + 4 <= frames[k].bytes.size()) {
            const auto* b = frames[k].bytes.data() + at;
            at += 4 + (std::size_t{b[0]} << 24 | std::size_t{b[1]} << 16 | std::size_t{b[2]} << 8 | b[3]);
        }
        EXPECT_EQ(at, frames[k].bytes.size()) << "frame " << k;
    }
    EXPECT_TRUE(frames[0].key);
    EXPECT_FALSE(frames[3].key);  // the last picture again, at the run's end
    // The last frame lasts a refresh of the show: without a duration an .mp4 would leave it out.
    EXPECT_EQ(frames[3].duration, 16667);
    EXPECT_EQ(frames[2].duration, 0);
}

// An .mp4's stretches, coded and kept, make one stream: each frame at its stretch's start plus its own
// time, the picture on show at a stretch's start again there, the last frame with a duration, and one
// header. The file's ffmpeg starts before the stretches are coded, so a missing one is said first.
TEST_F(Recorder, CodedStretchesJoinAtTheirTimes) {
    std::vector<std::unique_ptr<Screen>> pictures;
    for (int i = 0; i < 4; ++i) {
        pictures.push_back(std::make_unique<Screen>());
        pictures.back()->fill_box(0, 0, 10 * i + 5, 3, 1 + i);
    }
    const Nanos at[] = {10 * kMs, 20 * kMs, 40 * kMs, 70 * kMs};
    const std::vector<Nanos> starts = {0, 30 * kMs};
    std::vector<std::unique_ptr<VideoRecorder>> parts;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        std::string error;
        parts.push_back(VideoRecorder::start_coded({starts[k], k + 1 < starts.size() ? starts[k + 1] : -1}, error, 1, 2));
        ASSERT_TRUE(parts.back()) << error;
        for (std::size_t i = 0; i < pictures.size() && !parts.back()->range_done(); ++i)
            parts.back()->presented(*pictures[i], at[i]);
        ASSERT_TRUE(parts.back()->finish(100 * kMs, error)) << error;
    }
    EXPECT_EQ(parts[0]->coded().size(), 3u);
    EXPECT_EQ(parts[1]->coded().size(), 4u);
    EXPECT_EQ(files(), std::vector<std::string>{});  // nothing written yet

    std::string error;
    const fs::path out = dir_ / "show.mp4";
    EXPECT_FALSE(VideoRecorder::start_joined(out, error, {(dir_ / "no-such-ffmpeg").string(), "ffprobe"}, 1));
    EXPECT_NE(error.find("cannot run"), std::string::npos) << error;
    EXPECT_EQ(files(), std::vector<std::string>{});
    auto joined = VideoRecorder::start_joined(out, error, timed_encoder(), 1);
    ASSERT_TRUE(joined) << error;
    ASSERT_TRUE(join_coded_videos(*joined, starts, parts, error)) << error;
    const auto bytes = file_bytes(out);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find("V_MPEG4/ISO/AVC"), text.rfind("V_MPEG4/ISO/AVC"));
    const auto frames = timed_frames_of(bytes);
    const std::int64_t expected[] = {0, 10000, 20000, 30000, 40000, 70000, 100000};
    ASSERT_EQ(frames.size(), std::size(expected));
    for (std::size_t k = 0; k < frames.size(); ++k) {
        EXPECT_EQ(frames[k].at, expected[k]) << "frame " << k;
        EXPECT_EQ(frames[k].duration, k + 1 == frames.size() ? 16667 : 0) << "frame " << k;
    }
    EXPECT_TRUE(frames[0].key);
    EXPECT_TRUE(frames[3].key);  // a stretch starts with a key frame
}

// x264 leaves alone the macroblocks said to be as before: exactly those whose pixels of the show are. At
// scale 3 a pixel of the show on a block's edge lies in two blocks.
TEST(UnchangedMacroblocks, AreTheBlocksOverPixelsThatStayed) {
    struct Case {
        int scale;
        int x, y;                               // the one pixel of the show that changes
        std::vector<std::pair<int, int>> over;  // the blocks over it: column, row
    };
    const Case cases[] = {
        {1, 0, 0, {{0, 0}}},  {1, 639, 479, {{39, 29}}}, {1, 16, 15, {{1, 0}}},
        {2, 7, 8, {{0, 1}}},  {2, 8, 7, {{1, 0}}},       {4, 4, 3, {{1, 0}}},
        {3, 5, 5, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},     {3, 6, 5, {{1, 0}, {1, 1}}}, {3, 5, 6, {{0, 1}, {1, 1}}},
    };
    for (const auto& c : cases) {
        const auto before = striped_picture();
        auto after = std::make_unique<Screen>(*before);
        after->set_pixel(static_cast<float>(c.x), static_cast<float>(c.y), (before->row(c.y)[c.x] + 1) & 15);
        const auto same = unchanged_macroblocks(*after, *before, c.scale);
        const int columns = 640 * c.scale / 16;
        ASSERT_EQ(same.size(), static_cast<std::size_t>(columns * 480 * c.scale / 16));
        std::vector<std::uint8_t> expected(same.size(), 1);
        for (const auto& [column, row] : c.over) expected[static_cast<std::size_t>(row * columns + column)] = 0;
        EXPECT_TRUE(same == expected) << "scale " << c.scale << ", pixel " << c.x << "," << c.y;
        auto recoloured = std::make_unique<Screen>(*before);
        recoloured->set_palette_entry(3, 1);
        const auto none = unchanged_macroblocks(*recoloured, *before, c.scale);
        EXPECT_EQ(std::count(none.begin(), none.end(), 1), 0) << "a new palette, scale " << c.scale;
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
         program("short", "for last; do :; done; head -c 3082240 > \"${last#file:}\"; cat > /dev/null"),
         "ffmpeg stored 10 of the 51 frames; no video written"},
    };
    const std::string probe = encoder().ffprobe;
    auto screen = std::make_unique<Screen>();
    for (const auto& c : cases) {
        const auto before = files();
        std::string error;
        auto recorder = VideoRecorder::start((dir_ / "show.gif").string(), error, {c.program, probe});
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
