// Records what the viewer would see as a constant-rate video, through Debian's ffmpeg: 60 frames a
// second, except a GIF, whose frame delays count in hundredths of a second, so it runs at 50 (players
// stretch a delay of one hundredth to a tenth, and 60 a second needs some of those).
//
// The show presents pictures at irregular times; frame k of the video, at k / rate seconds, shows the
// latest picture presented at or before that time, so a picture that stays up is held for as many frames
// as it lasts. Each picture is converted once and the held frames are written again from the same buffer.
//
// ffmpeg is spawned directly (no shell) and writes, through a descriptor it is given, into a hidden file
// created beside the destination (see OutputFile), which is renamed into place only when ffmpeg has
// finished without error. A recording that fails or is abandoned leaves no file behind.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/screen.h"
#include "files/output_file.h"

namespace vk {

enum class VideoContainer { Mp4, Webm, Gif };

// The container named by the file's extension (.mp4, .webm, .gif; any letter case), or nothing.
std::optional<VideoContainer> container_for(const std::filesystem::path& path);

// Frames a second of a video in `container`.
int frame_rate_for(VideoContainer container);

// What goes down the pipe. The H.264 and VP9 encoders want 4:2:0 YUV; converting each picture once here,
// from its 16 colours, spares ffmpeg a full colour conversion of every repeated frame. A GIF is itself
// palette-indexed, so it gets each pixel as an entry of a palette of the exact colours (see ColourTable).
enum class FrameFormat { Pal8, Yuv420p };
FrameFormat frame_format_for(VideoContainer container);

// Each pixel of the show becomes a block of `scale` x `scale` pixels of the video.
inline constexpr int kMaxVideoScale = 4;

// The ffmpeg arguments (program name first) that read raw frames of 640 x 480 times `scale` in the
// container's frame format and rate on standard input and write `output` in `container`.
std::vector<std::string> ffmpeg_arguments(VideoContainer container, const std::string& output, int scale = 1);

// Which frames of a constant-rate video a sequence of presents fills. Frame k lies at k / rate seconds.
class FrameSchedule {
public:
    explicit FrameSchedule(int rate = 60) : rate_(rate) {}

    // A new picture is presented at `now` (never earlier than the one before): returns how many frames,
    // not yet counted, lie strictly before `now` and so still show the previous picture.
    std::int64_t advance_to(Nanos now);
    // The recording ends at `end`: returns the frames left up to and including `end`, at least one, so the
    // last picture presented is always in the video.
    std::int64_t finish_at(Nanos end);
    std::int64_t frames() const { return next_; }

private:
    bool before(std::int64_t frame, Nanos t) const { return frame * kSecond < t * rate_; }
    int rate_;
    std::int64_t next_ = 0;  // the first frame not yet counted
};

// Every colour a run shows, in the order first seen, as 0xAARRGGBB. A GIF whose palette holds them all
// from its first frame keeps that one palette throughout; ffmpeg's GIF encoder then stores in each frame
// only the rectangle that changed, with the pixels that stayed the same transparent, where a palette that
// changes part way makes it store every frame whole from then on.
class ColourTable {
public:
    static constexpr std::size_t kMaxColours = 255;  // one entry of a GIF's 256 stays free for transparency
    void add(const Palette& palette);
    const std::vector<std::uint32_t>& colours() const { return colours_; }
    // The entry of `colour`, or the nearest one.
    std::uint8_t index_of(std::uint32_t colour) const;
    bool fits() const { return !colours_.empty() && colours_.size() <= kMaxColours; }

private:
    std::vector<std::uint32_t> colours_;
    Palette last_{};
    bool any_ = false;
};

// The picture a viewer sees, each attribute through its palette entry with the 6-bit components widened
// as the window does, each pixel repeated into a block of `scale` x `scale` (nearest neighbour). As
// ffmpeg's pal8: one byte a pixel, row by row, then 256 palette entries of 32 bits (0xAARRGGBB in the
// machine's byte order), the 16 of the screen first. With a `table` that fits, the palette is the table's
// and each pixel the table's entry of its colour instead.
void to_pal8(const Screen& screen, std::vector<std::uint8_t>& out, int scale = 1, const ColourTable* table = nullptr);
// As planar 4:2:0 YUV in the studio range of BT.601 (what ffmpeg assumes for standard definition): the
// full-size Y plane, then U and V, each sample the mean of a 2 x 2 block of the scaled picture. At an even
// scale every such block lies within one pixel of the show, so colours keep sharp edges.
void to_yuv420p(const Screen& screen, std::vector<std::uint8_t>& out, int scale = 1);
// The same, where `out` already holds the conversion of `before` at this scale: only the rows that differ
// are converted again (with the chroma rows over them), or everything when the palette differs. Most
// pictures of the show change a few rows of the one before.
void update_yuv420p(const Screen& screen, const Screen& before, std::vector<std::uint8_t>& out, int scale = 1);

// A stretch of a video's frames, [first, end); `end` < 0 runs to the end of the recording.
struct FrameRange {
    std::int64_t first = 0;
    std::int64_t end = -1;
    bool holds(std::int64_t frame) const { return frame >= first && (end < 0 || frame < end); }
};

// The programs that encode and check a video: Debian's ffmpeg and ffprobe, looked up in PATH unless the
// name has a slash.
struct Encoder {
    Encoder(std::string ffmpeg = "ffmpeg", std::string ffprobe = "ffprobe")
        : ffmpeg(std::move(ffmpeg)), ffprobe(std::move(ffprobe)) {}
    std::string ffmpeg, ffprobe;
};

// The number of video frames in the file open as `fd`, as ffprobe counts them, or -1 with `error` set.
std::int64_t count_frames(int fd, const Encoder& encoder, std::string& error);

class VideoRecorder {
public:
    // Starts ffmpeg writing `path` (container from its extension), with only the frames in `range`. On
    // failure returns nothing and says why in `error`; no file is left behind.
    static std::unique_ptr<VideoRecorder> start(const std::filesystem::path& path, std::string& error,
                                                const Encoder& encoder = {}, FrameRange range = {},
                                                int scale = 1, const ColourTable* colours = nullptr);
    ~VideoRecorder();  // a recording not finished is abandoned: ffmpeg stopped, temporary file removed

    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // The screen was presented at `now`. Returns false once writing has failed (the reason comes from
    // finish); later calls do nothing.
    bool presented(const Screen& screen, Nanos now);
    // True once every frame of a bounded range has been written: the rest of the run is not needed.
    bool range_done() const { return range_.end >= 0 && schedule_.frames() >= range_.end; }
    // Writes the frames up to `end` (or to the range's end), waits for ffmpeg, checks that the file holds
    // every frame written (ffmpeg may end with status 0 when it could not write the end of the file) and
    // moves it into place.
    bool finish(Nanos end, std::string& error);

    std::int64_t frames_written() const { return written_; }
    // Whether the recording failed because the device would not take the file (full, over quota, or
    // the file larger than allowed).
    bool device_full() const { return device_full_; }

private:
    VideoRecorder() = default;
    bool write_frames(std::int64_t count);
    void abandon();

    OutputFile file_;
    Encoder encoder_;
    pid_t pid_ = -1;
    int pipe_ = -1;
    FrameFormat format_ = FrameFormat::Yuv420p;
    int scale_ = 1;
    std::optional<ColourTable> colours_;
    FrameSchedule schedule_;
    FrameRange range_;
    // The picture on show, kept as it is and converted to the pipe's format only when a frame of the
    // range needs it, so a recorder of a later stretch does not convert the pictures before it.
    std::unique_ptr<Screen> shown_ = std::make_unique<Screen>();
    bool converted_ = false;
    // The picture frame_ was converted from, if any, so the next conversion redoes only what changed.
    std::unique_ptr<Screen> in_frame_;
    std::vector<std::uint8_t> frame_;
    std::int64_t written_ = 0;
    std::string failure_;
    int messages_ = -1;  // what ffmpeg says (see make_message_file)
    bool device_full_ = false;
    bool finished_ = false;
};

// Joins recordings of consecutive stretches, all in `path`'s container, into `path` without coding them
// again, through a temporary file beside it, and checks that the result has `frames` frames. The parts are
// files of `folder`, named by part_name, and are left alone.
std::string part_name(std::size_t index, VideoContainer container);
// `device_full`, when given, is set when the join failed because the device would not take the file.
bool concatenate_videos(const std::filesystem::path& folder, std::size_t parts, const std::filesystem::path& path,
                        std::int64_t frames, std::string& error, const Encoder& encoder = {},
                        bool* device_full = nullptr);

// What ffmpeg and ffprobe say goes into a file in memory (-1 when none can be made: then it goes to the
// tool's own standard error), so that the tool reports a failure once, in its own words.
int make_message_file();
std::string read_messages(int fd);
// The last line of what was said, without its line end.
std::string last_message_line(const std::string& messages);
// The reason the device holding `fd` refused a file, when what ffmpeg said or the device itself shows
// it: ENOSPC, EDQUOT or EFBIG; else 0.
int device_refusal(int fd, const std::string& messages);

}  // namespace vk
