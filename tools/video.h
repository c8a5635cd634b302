// Records what the viewer would see as a video, through Debian's ffmpeg.
//
// An .mp4 or .webm holds each distinct picture once, at the moment the show presented it: a variable
// frame rate. The pictures go down the pipe as a Matroska stream of uncompressed 4:2:0 frames stamped to
// the microsecond (see TimedStream), which ffmpeg codes with those times as they are; the .mp4 keeps them
// on a track that counts microseconds, the .webm in Matroska's milliseconds. A picture that stays up is
// one frame however long it lasts, so the encoder codes only what changed. Players and editors that
// assume a constant rate (see docs/performance.md) get one from ffmpeg itself: `ffmpeg -i show.mp4
// -fps_mode cfr -r 60 constant.mp4`.
//
// A GIF keeps a constant rate of 50 frames a second: its frame delays count in hundredths of a second
// (players stretch a delay of one hundredth to a tenth, and 60 a second needs some of those); frame k,
// at k / 50 s, shows the latest picture presented at or before that time, and the frames that repeat one
// another are stored as nothing but their delay.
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
#include "tools/h264.h"

namespace vk {

enum class VideoContainer { Mp4, Webm, Gif };

// The container named by the file's extension (.mp4, .webm, .gif; any letter case), or nothing.
std::optional<VideoContainer> container_for(const std::filesystem::path& path);

// Whether the container's frames carry the moments of their pictures (.mp4, .webm), or come at a
// constant rate (.gif).
bool timed_frames(VideoContainer container);
// Frames a second of a constant-rate video (a GIF).
int frame_rate_for(VideoContainer container);

// What goes down the pipe. The H.264 and VP9 encoders want 4:2:0 YUV; converting each picture once here,
// from its 16 colours, spares ffmpeg a full colour conversion of every repeated frame. A GIF is itself
// palette-indexed, so it gets each pixel as an entry of a palette of the exact colours (see ColourTable).
enum class FrameFormat { Pal8, Yuv420p };
FrameFormat frame_format_for(VideoContainer container);

// Each pixel of the show becomes a block of `scale` x `scale` pixels of the video.
inline constexpr int kMaxVideoScale = 4;

// The ffmpeg arguments (program name first) that read frames of 640 x 480 times `scale` on standard
// input, timed (a TimedStream) or raw at the container's rate, and write `output` in `container`; an
// H.264 encoder uses `threads` threads (0: ffmpeg's choice).
std::vector<std::string> ffmpeg_arguments(VideoContainer container, const std::string& output, int scale = 1,
                                          int threads = 0);

// The timed stream to ffmpeg: a Matroska file of one track of uncompressed planar 4:2:0 frames ("I420"),
// of unknown length, one cluster per frame, on a clock of microseconds.
namespace timed_stream {
inline constexpr Nanos kTick = 1000;  // the stream's time base: a microsecond
// A moment of the show on the stream's clock, rounded to the nearest tick. A stretch counts its frames
// from its own start rounded so, which puts every frame of a joined video where one stream puts it.
constexpr std::int64_t ticks(Nanos t) { return (t + kTick / 2) / kTick; }
// The file's start: its header, the segment and the track; with `h264_setup` (an avcC record), a track
// of coded H.264 frames instead.
std::vector<std::uint8_t> header(int width, int height, const std::vector<std::uint8_t>* h264_setup = nullptr);
// What precedes a frame of `frame_bytes` shown from `at` (on the stream's clock, in kTick) on: its cluster
// and block headers. The frame's bytes follow as they are. Every uncompressed frame is a key frame.
// With a `duration` (in kTick), the frame lasts that long, as the last frame of a file must say.
std::vector<std::uint8_t> frame_prefix(std::int64_t at, std::size_t frame_bytes, bool key = true,
                                       std::int64_t duration = 0);
}  // namespace timed_stream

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

// A stretch of a timed video, [from, to) on the show's clock; `to` < 0 runs to the end of the recording.
// The stretch starts with the picture on show at `from`, wherever it was presented.
struct TimeRange {
    Nanos from = 0;
    Nanos to = -1;
};

// A picture the show presented, as the cutting of a long video into stretches sees it: its moment, the
// pixels of the show its changed spans cover, and whether the palette changed (every pixel may then
// look different).
struct PresentedPicture {
    Nanos at = 0;
    std::int64_t changed = 0;
    bool palette = false;
};

// Where each of `parts` stretches of a timed video starts (the first at 0, the others each at the moment
// of a picture, rounded down to a multiple of `grain`), so that the stretches cost their encoders about
// alike: a picture costs a part for the frame itself and `area_weight` hundredths of a frame more when
// it changed all over (less for less), a picture that stays up costs nothing. A picture that draws half
// the show or more anew starts a stretch, where there are stretches enough and the stretches stay within
// a tenth of the even cut's costliest: its frame is a key frame anyway, where a stretch that starts in
// the middle of a scene spends one of its own. Fewer starts come back when the pictures are too few to
// share out.
std::vector<Nanos> stretch_starts(const std::vector<PresentedPicture>& pictures, std::int64_t parts, Nanos grain,
                                  std::int64_t area_weight = 200);

// Into how many stretches, recorded side by side, a timed video of `length` is best cut, and how many
// threads each stretch's encoder gets: the CPUs shared out, two threads an encoder at the least, no
// stretch shorter than ten seconds, and all the encoders together within `memory` bytes (at most
// kEncoderMemoryBudget). One stream is recorded where the stretches that fit would together get less
// than half the threads it gets; where even one stream would not fit, it gets fewer threads. A GIF is
// one stream.
struct StretchPlan {
    std::int64_t stretches = 1;
    int threads = 0;  // each encoder's threads; 0: ffmpeg's choice
};
StretchPlan plan_stretches(VideoContainer container, int scale, Nanos length, std::int64_t cpus,
                           std::int64_t memory);
// The most memory the renderer lets itself and its encoders take together (1.5 GB less a margin), and
// what one encoder of `threads` threads takes at `scale`, with the renderer's share.
inline constexpr std::int64_t kEncoderMemoryBudget = 1400ll << 20;
std::int64_t encoder_memory(VideoContainer container, int scale, int threads);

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
    // Starts ffmpeg writing `path` (container from its extension), a timed video with only the pictures
    // of `range` (a GIF is always recorded whole), its encoder given `threads`. On failure returns nothing
    // and says why in `error`; no file is left behind.
    static std::unique_ptr<VideoRecorder> start(const std::filesystem::path& path, std::string& error,
                                                const Encoder& encoder = {}, TimeRange range = {},
                                                int scale = 1, const ColourTable* colours = nullptr,
                                                int threads = 0);
    // A stretch of an .mp4 coded and kept here, its frames stamped from the range's start, for
    // join_coded_videos; finish() only ends the coding.
    static std::unique_ptr<VideoRecorder> start_coded(TimeRange range, std::string& error, int scale = 1,
                                                      int threads = 0);
    // Starts ffmpeg writing `path` (an .mp4) from coded frames, before they are coded: it is ready, or
    // has said why it cannot be, by the time they are. begin_joined gives it what a decoder needs first
    // (see H264Encoder::decoder_setup), put_coded the frames; finish() ends it as any recording.
    static std::unique_ptr<VideoRecorder> start_joined(const std::filesystem::path& path, std::string& error,
                                                       const Encoder& encoder, int scale);
    bool begin_joined(const std::vector<std::uint8_t>& setup);
    ~VideoRecorder();  // a recording not finished is abandoned: ffmpeg stopped, temporary file removed

    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // The screen was presented at `now`. Returns false once writing has failed (the reason comes from
    // finish); later calls do nothing.
    bool presented(const Screen& screen, Nanos now);
    // True once the run has passed the end of a bounded range: the rest of the run is not needed.
    bool range_done() const { return range_done_; }
    // Writes the last frames (a timed video that runs to the end holds its last picture again at `end`,
    // so that it lasts as long as the run), waits for ffmpeg, checks that the file holds every frame
    // written (ffmpeg may end with status 0 when it could not write the end of the file) and moves it
    // into place.
    bool finish(Nanos end, std::string& error);

    // A coded frame into a joined recording, `offset` later than its own time.
    bool put_coded(const H264Packet& packet, std::int64_t offset);
    // What a stretch coded and kept, and what its decoder needs first.
    const std::vector<H264Packet>& coded() const { return kept_; }
    const std::vector<std::uint8_t>& decoder_setup() const { return setup_; }

    std::int64_t frames_written() const { return written_; }
    // Whether the recording failed because the device would not take the file (full, over quota, or
    // the file larger than allowed).
    bool device_full() const { return device_full_; }

private:
    VideoRecorder() = default;
    bool write_frames(std::int64_t count);
    bool write_timed(const Screen& screen, Nanos at, bool again = false);
    bool timed_presented(const Screen& screen, Nanos now);
    void convert(const Screen& screen);
    bool write_all(const std::uint8_t* data, std::size_t size);
    bool send_packets();
    bool queue_coded(std::optional<H264Packet> packet);
    bool spawn(VideoContainer container, int threads, std::string& error);
    void write_tail(Nanos end);
    void abandon();

    OutputFile file_;
    // An .mp4's frames are coded here and only put into the file by ffmpeg.
    std::unique_ptr<H264Encoder> h264_;
    std::vector<H264Packet> packets_;
    std::vector<std::uint8_t> setup_;
    bool keep_ = false;  // a stretch kept here, not written
    bool header_waits_ = false;  // a joined recording's header comes with begin_joined
    std::vector<H264Packet> kept_;
    std::optional<H264Packet> held_;  // the latest coded frame, not yet written
    Encoder encoder_;
    pid_t pid_ = -1;
    int pipe_ = -1;
    FrameFormat format_ = FrameFormat::Yuv420p;
    int scale_ = 1;
    std::optional<ColourTable> colours_;
    FrameSchedule schedule_;
    bool timed_ = false;
    TimeRange range_;
    bool range_done_ = false;
    Nanos last_at_ = -1;  // the time of the last timed frame written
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
// again, through a temporary file beside it, and checks that the result has `frames` frames. Part k
// starts `starts[k]` after the first (rounded to the microsecond, as the stream's frames are), whatever
// its own file says its length is. The
// parts are files of `folder`, named by part_name, and are left alone.
std::string part_name(std::size_t index, VideoContainer container);
// `device_full`, when given, is set when the join failed because the device would not take the file.
bool concatenate_videos(const std::filesystem::path& folder, const std::vector<Nanos>& starts,
                        const std::filesystem::path& path, std::int64_t frames, std::string& error,
                        const Encoder& encoder = {}, bool* device_full = nullptr);

// Puts the stretches of an .mp4 coded and kept by VideoRecorder::start_coded, part k starting `starts[k]`
// after the first, into the file of `joined` (VideoRecorder::start_joined), and checks that it holds
// every frame. `device_full`, when given, is set when the device would not take the file.
bool join_coded_videos(VideoRecorder& joined, const std::vector<Nanos>& starts,
                       const std::vector<std::unique_ptr<VideoRecorder>>& parts, std::string& error,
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
