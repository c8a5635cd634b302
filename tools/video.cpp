#include "tools/video.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/colour_8bit.h"
#include "tools/h264.h"
#include "tools/processes.h"
#include "translation/translation.h"

namespace vk {

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = Screen::kWidth, kHeight = Screen::kHeight;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string extension_of(VideoContainer container) {
    switch (container) {
        case VideoContainer::Mp4: return ".mp4";
        case VideoContainer::Webm: return ".webm";
        case VideoContainer::Gif: return ".gif";
    }
    return {};
}

// ffmpeg writes the file the tool created, through the descriptor it gets as 3, so it never opens a name
// in the destination folder itself. "file:" keeps the name from being read as a protocol.
constexpr const char* kOutputThroughFd3 = "file:/dev/fd/3";

}  // namespace

int make_message_file() { return memfd_create("vorkandelita-messages", MFD_CLOEXEC); }

std::string read_messages(int fd) {
    std::string text;
    if (fd < 0) return text;
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

std::string last_message_line(const std::string& messages) {
    std::size_t end = messages.find_last_not_of(" \r\n");
    if (end == std::string::npos) return {};
    const std::size_t start = messages.find_last_of('\n', end);
    return messages.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

int device_refusal(int fd, const std::string& messages) {
    for (const int reason : {ENOSPC, EDQUOT, EFBIG}) {
        if (messages.find(std::strerror(reason)) != std::string::npos) return reason;
    }
    struct statvfs device {};
    if (fd >= 0 && fstatvfs(fd, &device) == 0 && device.f_bavail == 0) return ENOSPC;
    return 0;
}

std::optional<VideoContainer> container_for(const fs::path& path) {
    const std::string name = lower(path.filename().string());
    if (ends_with(name, ".mp4")) return VideoContainer::Mp4;
    if (ends_with(name, ".webm")) return VideoContainer::Webm;
    if (ends_with(name, ".gif")) return VideoContainer::Gif;
    return std::nullopt;
}

bool timed_frames(VideoContainer container) { return container != VideoContainer::Gif; }

int frame_rate_for(VideoContainer container) { return container == VideoContainer::Gif ? 50 : 60; }

FrameFormat frame_format_for(VideoContainer container) {
    return container == VideoContainer::Gif ? FrameFormat::Pal8 : FrameFormat::Yuv420p;
}

std::vector<std::string> ffmpeg_arguments(VideoContainer container, const std::string& output, int scale,
                                          int threads) {
    const std::string size = std::to_string(kWidth * scale) + "x" + std::to_string(kHeight * scale);
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
    if (container == VideoContainer::Mp4) {
        // The frames come coded (see H264Encoder), each with its time: ffmpeg only puts them in the file.
        args.insert(args.end(), {"-f", "matroska", "-i", "pipe:0", "-an", "-c:v", "copy"});
    } else if (timed_frames(container)) {
        // Every frame keeps its own time: no frame made up or dropped to fit a rate, and the encoder
        // counts in the stream's microseconds.
        args.insert(args.end(), {"-f", "matroska", "-i", "pipe:0", "-an", "-fps_mode", "passthrough",
                                 "-enc_time_base", "-1", "-color_range", "tv", "-colorspace", "smpte170m",
                                 "-color_primaries", "smpte170m", "-color_trc", "smpte170m"});
    } else {
        args.insert(args.end(), {"-f", "rawvideo", "-pixel_format", "pal8", "-video_size", size, "-framerate",
                                 std::to_string(frame_rate_for(container)), "-i", "pipe:0", "-an"});
    }
    switch (container) {
        case VideoContainer::Mp4:
            args.insert(args.end(), {"-video_track_timescale", std::to_string(kSecond / timed_stream::kTick),
                                     "-movflags", "+faststart", "-f", "mp4"});
            break;
        case VideoContainer::Webm:
            args.insert(args.end(), {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
                                     "-row-mt", "1", "-crf", "32", "-b:v", "0", "-pix_fmt", "yuv420p"});
            // Each thread holds buffers of its own: as many as the memory was planned for.
            if (threads > 0) args.insert(args.end(), {"-threads", std::to_string(threads)});
            args.insert(args.end(), {"-f", "webm"});
            break;
        case VideoContainer::Gif:
            // Each frame stores only the rectangle that changed, with the pixels that stayed the same
            // made transparent, in the show's own 16 colours.
            args.insert(args.end(), {"-gifflags", "+offsetting+transdiff", "-r",
                                     std::to_string(frame_rate_for(container)), "-f", "gif"});
            break;
    }
    args.push_back("file:" + output);
    return args;
}

namespace timed_stream {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An EBML length: a marker bit, then the value, in as few bytes as hold it.
void put_size(Bytes& out, std::uint64_t value) {
    int length = 1;
    while (length < 8 && value >= (std::uint64_t{1} << (7 * length)) - 1) ++length;
    const std::uint64_t coded = value | (std::uint64_t{1} << (7 * length));
    for (int i = length - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(coded >> (8 * i)));
}

void put_id(Bytes& out, std::uint32_t id) {
    for (int shift = 24; shift >= 0; shift -= 8)
        if ((id >> shift) != 0) out.push_back(static_cast<std::uint8_t>(id >> shift));
}

void element(Bytes& out, std::uint32_t id, const Bytes& body) {
    put_id(out, id);
    put_size(out, body.size());
    out.insert(out.end(), body.begin(), body.end());
}

void unsigned_element(Bytes& out, std::uint32_t id, std::uint64_t value) {
    Bytes body;
    for (int shift = 56; shift >= 0; shift -= 8)
        if ((value >> shift) != 0 || !body.empty() || shift == 0) body.push_back(static_cast<std::uint8_t>(value >> shift));
    element(out, id, body);
}

void text_element(Bytes& out, std::uint32_t id, const std::string& text) { element(out, id, Bytes(text.begin(), text.end())); }

}  // namespace

std::vector<std::uint8_t> header(int width, int height, const std::vector<std::uint8_t>* h264_setup) {
    Bytes ebml, info, video, track, tracks, out;
    unsigned_element(ebml, 0x4286, 1);  // EBMLVersion
    unsigned_element(ebml, 0x42F7, 1);  // EBMLReadVersion
    unsigned_element(ebml, 0x42F2, 4);  // EBMLMaxIDLength
    unsigned_element(ebml, 0x42F3, 8);  // EBMLMaxSizeLength
    text_element(ebml, 0x4282, "matroska");
    unsigned_element(ebml, 0x4287, 4);  // DocTypeVersion
    unsigned_element(ebml, 0x4285, 2);  // DocTypeReadVersion
    element(out, 0x1A45DFA3, ebml);
    // The segment's length is not known while the show plays: all ones says so.
    put_id(out, 0x18538067);
    out.insert(out.end(), {0x01, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff});
    unsigned_element(info, 0x2AD7B1, static_cast<std::uint64_t>(kTick));  // TimestampScale, in ns
    text_element(info, 0x4D80, "vorkandelita-render");                     // MuxingApp
    text_element(info, 0x5741, "vorkandelita-render");                     // WritingApp
    element(out, 0x1549A966, info);
    unsigned_element(video, 0xB0, static_cast<std::uint64_t>(width));   // PixelWidth
    unsigned_element(video, 0xBA, static_cast<std::uint64_t>(height));  // PixelHeight
    if (!h264_setup) text_element(video, 0x2EB524, "I420");             // ColourSpace
    unsigned_element(track, 0xD7, 1);                                    // TrackNumber
    unsigned_element(track, 0x73C5, 1);                                  // TrackUID
    unsigned_element(track, 0x83, 1);                                    // TrackType: video
    text_element(track, 0x86, h264_setup ? "V_MPEG4/ISO/AVC" : "V_UNCOMPRESSED");
    if (h264_setup) element(track, 0x63A2, *h264_setup);               // CodecPrivate
    element(track, 0xE0, video);
    element(tracks, 0xAE, track);
    element(out, 0x1654AE6B, tracks);
    return out;
}

std::vector<std::uint8_t> frame_prefix(std::int64_t at, std::size_t frame_bytes, bool key, std::int64_t duration) {
    // A SimpleBlock: track 1, its time relative to the cluster's (0), a key frame or not. With a
    // duration, a BlockGroup of the duration and a Block (whose flags say nothing of key frames).
    Bytes block_head = {0x81, 0x00, 0x00, static_cast<std::uint8_t>(key && duration <= 0 ? 0x80 : 0x00)};
    Bytes timestamp;
    unsigned_element(timestamp, 0xE7, static_cast<std::uint64_t>(at));
    Bytes block;
    put_id(block, duration > 0 ? 0xA1 : 0xA3);
    put_size(block, block_head.size() + frame_bytes);
    block.insert(block.end(), block_head.begin(), block_head.end());
    if (duration > 0) {
        Bytes group;
        unsigned_element(group, 0x9B, static_cast<std::uint64_t>(duration));  // BlockDuration
        if (!key) {
            Bytes reference;
            unsigned_element(reference, 0xFB, 0);  // ReferenceBlock: it depends on a frame before it
            group.insert(group.end(), reference.begin(), reference.end());
        }
        const std::size_t group_size = group.size() + block.size() + frame_bytes;
        Bytes head;
        put_id(head, 0xA0);
        put_size(head, group_size);
        head.insert(head.end(), group.begin(), group.end());
        head.insert(head.end(), block.begin(), block.end());
        block = std::move(head);
    }
    Bytes out;
    put_id(out, 0x1F43B675);
    put_size(out, timestamp.size() + block.size() + frame_bytes);
    out.insert(out.end(), timestamp.begin(), timestamp.end());
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

}  // namespace timed_stream

std::int64_t encoder_memory(VideoContainer container, int scale, int threads) {
    // Measured peaks of the renderer with one encoder (resident sets summed) over the show at scales 1, 2
    // and 4, with 2 to 15 threads, rounded up: a base, and for each unit of the frame's area a part of
    // the encoder's own and a part per thread.
    const std::int64_t area = std::int64_t{scale} * scale;
    if (container == VideoContainer::Gif) return (40ll << 20) + area * (8ll << 20);
    // VP9 at its realtime settings: a larger base, less for the frame's area (measured at scales 1, 2
    // and 4 with 2, 3 and 13 threads).
    if (container == VideoContainer::Webm) return (96ll << 20) + area * ((28ll << 20) + threads * (4ll << 20));
    // x264 in the renderer (measured with 1 to 8 threads at scales 1, 2 and 4, one stream); the ffmpeg
    // that puts the frames into the file starts once the encoders are gone.
    return (32ll << 20) + area * ((27ll << 20) + threads * (3ll << 20));
}

StretchPlan plan_stretches(VideoContainer container, int scale, Nanos length, std::int64_t cpus,
                           std::int64_t memory) {
    const std::int64_t budget = std::min(memory, kEncoderMemoryBudget);
    const int most_threads = static_cast<int>(std::clamp<std::int64_t>(cpus, 1, 16));
    if (!timed_frames(container)) return {1, 0};
    constexpr Nanos kShortest = 10 * kSecond;  // shorter stretches gain too little
    // One stream: as many threads as the memory allows.
    int alone = most_threads;
    while (alone > 1 && encoder_memory(container, scale, alone) > budget) --alone;
    // Two to four threads an encoder: x264 gains most from its second thread and little beyond the
    // fourth, and each thread holds frames of its own. More stretches with fewer threads each go first,
    // unless so few fit that together they have less than half the threads of the one stream.
    std::int64_t stretches = std::clamp<std::int64_t>(std::min(cpus / 2, length / kShortest), 1, 8);
    for (; stretches > 1; --stretches) {
        const int share = static_cast<int>(std::min<std::int64_t>(4, cpus / stretches));
        for (int threads = share; threads >= 2; --threads) {
            if (stretches * encoder_memory(container, scale, threads) > budget) continue;
            if (2 * stretches * threads < alone) break;
            return {stretches, threads};
        }
    }
    return {1, alone};
}

namespace {

constexpr std::int64_t kArea = std::int64_t{kWidth} * kHeight;

// What a picture costs its encoder, in hundredths of a frame of the show's whole area: the encoder goes
// over every macroblock of every frame it is given (a macroblock left as it was is cheap, not free), and
// over what changed with a closer search; `area_weight` is what a picture changed all over costs beyond
// the frame.
std::int64_t picture_cost(const PresentedPicture& picture, std::int64_t area_weight) {
    const std::int64_t changed = picture.palette ? kArea : std::min(picture.changed, kArea);
    return changed == 0 ? 0 : 100 + area_weight * changed / kArea;
}

// A picture that drew half the show or more anew: a scene of its own starts, which the encoder gives a
// key frame whether or not a stretch starts there.
bool new_scene(const PresentedPicture& picture) { return 2 * picture.changed >= kArea; }

// Cuts the pictures [first, last) into `parts` of like cost: appends the first picture of each part but
// the first. `before[k]` is what the pictures before picture k cost together.
void cut_evenly(const std::vector<std::int64_t>& before, std::size_t first, std::size_t last, std::int64_t parts,
                std::vector<std::size_t>& cuts) {
    const std::int64_t cost = before[last] - before[first];
    for (std::int64_t i = 1; i < parts; ++i) {
        const std::int64_t ideal = before[first] + cost * i / parts;
        const auto from = before.begin() + static_cast<std::ptrdiff_t>(first);
        const auto to = before.begin() + static_cast<std::ptrdiff_t>(last);
        cuts.push_back(static_cast<std::size_t>(std::lower_bound(from, to, ideal) - before.begin()));
    }
}

// How many of `parts` stretches each scene gets: one each, then one more at a time to the scene whose
// stretches cost the most.
std::vector<std::int64_t> share_out(const std::vector<std::int64_t>& costs, std::int64_t parts) {
    std::vector<std::int64_t> shares(costs.size(), 1);
    for (auto extra = parts - static_cast<std::int64_t>(costs.size()); extra > 0; --extra) {
        std::size_t most = 0;
        for (std::size_t s = 1; s < costs.size(); ++s)
            if (costs[s] * shares[most] > costs[most] * shares[s]) most = s;
        ++shares[most];
    }
    return shares;
}

// The first pictures of the stretches but the first, cut at the new scenes where there are stretches
// enough for them.
std::vector<std::size_t> scene_cuts(const std::vector<PresentedPicture>& pictures, const std::vector<std::int64_t>& before,
                                    std::int64_t parts) {
    const std::size_t n = pictures.size();
    std::vector<std::size_t> bounds = {0};
    for (std::size_t k = 1; k < n; ++k)
        if (new_scene(pictures[k])) bounds.push_back(k);
    if (static_cast<std::int64_t>(bounds.size()) > parts) bounds = {0};
    bounds.push_back(n);
    std::vector<std::int64_t> costs;
    for (std::size_t s = 0; s + 1 < bounds.size(); ++s) costs.push_back(before[bounds[s + 1]] - before[bounds[s]]);
    const std::vector<std::int64_t> shares = share_out(costs, parts);
    std::vector<std::size_t> cuts;
    for (std::size_t s = 0; s < costs.size(); ++s) {
        if (s > 0) cuts.push_back(bounds[s]);
        cut_evenly(before, bounds[s], bounds[s + 1], shares[s], cuts);
    }
    return cuts;
}

// What the costliest stretch between the cuts costs.
std::int64_t costliest(const std::vector<std::int64_t>& before, const std::vector<std::size_t>& cuts) {
    std::int64_t most = 0;
    std::size_t from = 0;
    for (std::size_t k = 0; k <= cuts.size(); ++k) {
        const std::size_t to = k < cuts.size() ? cuts[k] : before.size() - 1;
        most = std::max(most, before[to] - before[from]);
        from = to;
    }
    return most;
}

}  // namespace

std::vector<Nanos> stretch_starts(const std::vector<PresentedPicture>& pictures, std::int64_t parts, Nanos grain,
                                  std::int64_t area_weight) {
    const std::size_t n = pictures.size();
    std::vector<std::int64_t> before(n + 1, 0);
    for (std::size_t k = 0; k < n; ++k) before[k + 1] = before[k] + picture_cost(pictures[k], area_weight);
    std::vector<Nanos> starts = {0};
    if (parts < 2 || before[n] == 0) return starts;
    // Where a stretch starts at a new scene, its key frame comes at no cost of its own; but a stretch
    // that takes more than a tenth longer than the even cut's costliest would hold the others up longer
    // than the key frame saves.
    std::vector<std::size_t> cuts = scene_cuts(pictures, before, parts), even;
    cut_evenly(before, 0, n, parts, even);
    if (10 * costliest(before, cuts) > 11 * costliest(before, even)) cuts = even;
    for (std::size_t k : cuts) {
        // A picture that repeats the one before would start its stretch with a key frame of the old one.
        while (k < n && picture_cost(pictures[k], area_weight) == 0) ++k;
        if (k >= n) break;
        const Nanos start = pictures[k].at / grain * grain;
        if (start > starts.back()) starts.push_back(start);
    }
    return starts;
}

std::int64_t FrameSchedule::advance_to(Nanos now) {
    std::int64_t count = 0;
    // Presents come at most a few per frame, so this loop runs a handful of times per call.
    while (before(next_, now)) {
        ++next_;
        ++count;
    }
    return count;
}

std::int64_t FrameSchedule::finish_at(Nanos end) {
    std::int64_t count = 0;
    while (next_ * kSecond <= end * rate_) {
        ++next_;
        ++count;
    }
    if (count == 0) {
        ++next_;
        count = 1;
    }
    return count;
}

namespace {

// One row of attributes widened to `scale` times its width.
void scale_row(const std::uint8_t* row, int scale, std::uint8_t* out) {
    if (scale == 1) {
        std::memcpy(out, row, kWidth);
        return;
    }
    for (int x = 0; x < kWidth; ++x)
        for (int k = 0; k < scale; ++k) *out++ = static_cast<std::uint8_t>(row[x] & 15);
}

// Writes the attribute plane at `scale`, each value through `map`, into `out`.
template <typename Map>
void scaled_plane(const Screen& screen, int scale, std::uint8_t* out, std::vector<std::uint8_t>& line, Map map) {
    const std::size_t width = static_cast<std::size_t>(kWidth) * static_cast<std::size_t>(scale);
    line.resize(width);
    for (int y = 0; y < kHeight; ++y) {
        scale_row(screen.row(y), scale, line.data());
        for (auto& v : line) v = map(v & 15);
        for (int k = 0; k < scale; ++k, out += width) std::memcpy(out, line.data(), width);
    }
}

}  // namespace

void ColourTable::add(const Palette& palette) {
    if (any_ && palette == last_) return;
    any_ = true;
    last_ = palette;
    for (const Rgb6 c : palette) {
        const std::uint32_t colour = pixel_value(c, kArgbMasks);
        if (std::find(colours_.begin(), colours_.end(), colour) == colours_.end()) colours_.push_back(colour);
    }
}

std::uint8_t ColourTable::index_of(std::uint32_t colour) const {
    std::size_t best = 0;
    int best_distance = 1 << 30;
    for (std::size_t i = 0; i < colours_.size() && i < 256; ++i) {
        int distance = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = static_cast<int>((colours_[i] >> shift) & 255) - static_cast<int>((colour >> shift) & 255);
            distance += d * d;
        }
        if (distance < best_distance) best = i, best_distance = distance;
    }
    return static_cast<std::uint8_t>(best);
}

void to_pal8(const Screen& screen, std::vector<std::uint8_t>& out, int scale, const ColourTable* table) {
    const std::size_t pixels = static_cast<std::size_t>(kWidth) * kHeight * static_cast<std::size_t>(scale * scale);
    out.resize(pixels + 256 * 4);
    // The entries no pixel uses are opaque black.
    std::uint32_t palette[256];
    std::fill(std::begin(palette), std::end(palette), 0xff000000u);
    std::array<std::uint8_t, 16> index;
    if (table && table->fits()) {
        std::copy(table->colours().begin(), table->colours().end(), palette);
        for (std::size_t a = 0; a < 16; ++a) index[a] = table->index_of(pixel_value(screen.palette()[a], kArgbMasks));
    } else {
        for (std::size_t a = 0; a < 16; ++a) {
            palette[a] = pixel_value(screen.palette()[a], kArgbMasks);
            index[a] = static_cast<std::uint8_t>(a);
        }
    }
    std::vector<std::uint8_t> line;
    scaled_plane(screen, scale, out.data(), line, [&](std::uint8_t a) { return index[a]; });
    std::memcpy(out.data() + pixels, palette, sizeof palette);
}

namespace {

// Each attribute's Y, U and V in the studio range of BT.601, and its U and V scaled by 4 so that a 2 x 2
// block sums without rounding.
struct YuvColours {
    std::array<std::uint8_t, 16> y, u, v;
    std::array<int, 16> cb4, cr4;
};

YuvColours yuv_colours(const Palette& palette) {
    YuvColours c{};
    for (std::size_t a = 0; a < 16; ++a) {
        const Rgb6 rgb = palette[a];
        const double r = component_8bit(rgb.red), g = component_8bit(rgb.green), b = component_8bit(rgb.blue);
        c.y[a] = static_cast<std::uint8_t>(std::lround(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255));
        c.cb4[a] = static_cast<int>(std::lround(4 * (128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255)));
        c.cr4[a] = static_cast<int>(std::lround(4 * (128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255)));
        // What a block of four samples of this one colour averages to.
        c.u[a] = static_cast<std::uint8_t>((4 * c.cb4[a] + 8) / 16);
        c.v[a] = static_cast<std::uint8_t>((4 * c.cr4[a] + 8) / 16);
    }
    return c;
}

// At an even scale every chroma sample lies within one pixel of the show and is that pixel's own colour,
// so each row of the show goes straight into its S rows of luma and S / 2 rows of chroma, by table.
template <int S>
void even_scale_rows(const Screen& screen, std::vector<std::uint8_t>& out, const YuvColours& c,
                     const std::vector<bool>& redo) {
    constexpr std::size_t width = std::size_t{kWidth} * S, half = width / 2, pixels = width * kHeight * S;
    constexpr int H = S / 2;
    std::uint8_t* const u_plane = out.data() + pixels;
    std::uint8_t* const v_plane = u_plane + pixels / 4;
    for (int y = 0; y < kHeight; ++y) {
        if (!redo.empty() && !redo[static_cast<std::size_t>(y)]) continue;
        const std::uint8_t* row = screen.row(y);
        std::uint8_t* luma = out.data() + static_cast<std::size_t>(y) * S * width;
        std::uint8_t* u = u_plane + static_cast<std::size_t>(y) * H * half;
        std::uint8_t* v = v_plane + static_cast<std::size_t>(y) * H * half;
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t a = row[x] & 15u;
            for (int k = 0; k < S; ++k) luma[x * S + k] = c.y[a];
            for (int k = 0; k < H; ++k) u[x * H + k] = c.u[a], v[x * H + k] = c.v[a];
        }
        for (int k = 1; k < S; ++k) std::memcpy(luma + k * width, luma, width);
        for (int k = 1; k < H; ++k) std::memcpy(u + k * half, u, half), std::memcpy(v + k * half, v, half);
    }
}

// Converts the rows of the show that `redo` marks (all when it is empty) into `out`, which holds the
// frame of a picture of the same palette everywhere else: their luma rows, and every chroma row that
// covers one of them.
void yuv420p_rows(const Screen& screen, std::vector<std::uint8_t>& out, int scale, const std::vector<bool>& redo) {
    const YuvColours colours = yuv_colours(screen.palette());
    const auto& luma = colours.y;
    const auto& cb4 = colours.cb4;
    const auto& cr4 = colours.cr4;
    const auto wanted = [&](int y) { return redo.empty() || redo[static_cast<std::size_t>(y)]; };
    const std::size_t width = static_cast<std::size_t>(kWidth) * static_cast<std::size_t>(scale);
    const std::size_t height = static_cast<std::size_t>(kHeight) * static_cast<std::size_t>(scale);
    const std::size_t pixels = width * height, half = width / 2;
    out.resize(pixels * 3 / 2);
    if (scale == 2) return even_scale_rows<2>(screen, out, colours, redo);
    if (scale == 4) return even_scale_rows<4>(screen, out, colours, redo);
    std::vector<std::uint8_t> line(width), top(width), bottom(width);
    for (int y = 0; y < kHeight; ++y) {
        if (!wanted(y)) continue;
        scale_row(screen.row(y), scale, line.data());
        for (auto& v : line) v = luma[v & 15];
        std::uint8_t* row = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(scale) * width;
        for (int k = 0; k < scale; ++k, row += width) std::memcpy(row, line.data(), width);
    }
    std::uint8_t* u_plane = out.data() + pixels;
    std::uint8_t* v_plane = u_plane + pixels / 4;
    int previous_a = -1, previous_b = -1;
    for (std::size_t cy = 0; cy < height / 2; ++cy) {
        // The two rows of the scaled picture this chroma row covers, as rows of the show.
        const int a = static_cast<int>(2 * cy) / scale, b = static_cast<int>(2 * cy + 1) / scale;
        if (!wanted(a) && !wanted(b)) continue;
        std::uint8_t* u = u_plane + cy * half;
        std::uint8_t* v = v_plane + cy * half;
        if (a == previous_a && b == previous_b) {
            std::memcpy(u, u - half, half);
            std::memcpy(v, v - half, half);
            continue;
        }
        previous_a = a;
        previous_b = b;
        scale_row(screen.row(a), scale, top.data());
        scale_row(screen.row(b), scale, bottom.data());
        for (std::size_t cx = 0; cx < half; ++cx) {
            const int p = top[2 * cx], q = top[2 * cx + 1], r = bottom[2 * cx], s = bottom[2 * cx + 1];
            u[cx] = static_cast<std::uint8_t>((cb4[p] + cb4[q] + cb4[r] + cb4[s] + 8) / 16);
            v[cx] = static_cast<std::uint8_t>((cr4[p] + cr4[q] + cr4[r] + cr4[s] + 8) / 16);
        }
    }
}

}  // namespace

void to_yuv420p(const Screen& screen, std::vector<std::uint8_t>& out, int scale) {
    yuv420p_rows(screen, out, scale, {});
}

void update_yuv420p(const Screen& screen, const Screen& before, std::vector<std::uint8_t>& out, int scale) {
    const std::size_t size =
        static_cast<std::size_t>(kWidth) * kHeight * static_cast<std::size_t>(scale * scale) * 3 / 2;
    if (out.size() != size || screen.palette() != before.palette()) return to_yuv420p(screen, out, scale);
    std::vector<bool> redo(kHeight);
    bool any = false;
    for (int y = 0; y < kHeight; ++y) {
        redo[static_cast<std::size_t>(y)] = std::memcmp(screen.row(y), before.row(y), kWidth) != 0;
        any = any || redo[static_cast<std::size_t>(y)];
    }
    if (any) yuv420p_rows(screen, out, scale, redo);
}

std::unique_ptr<VideoRecorder> VideoRecorder::start(const fs::path& path, std::string& error,
                                                    const Encoder& encoder, TimeRange range, int scale,
                                                    const ColourTable* colours, int threads) {
    const auto container = container_for(path);
    if (!container) {
        error = format(tr("cannot tell the video format of %s (use .mp4, .webm or .gif)"), path.c_str());
        return nullptr;
    }
    std::unique_ptr<VideoRecorder> recorder(new VideoRecorder);
    recorder->format_ = frame_format_for(*container);
    recorder->scale_ = std::clamp(scale, 1, kMaxVideoScale);
    recorder->schedule_ = FrameSchedule(frame_rate_for(*container));
    recorder->timed_ = timed_frames(*container);
    if (recorder->timed_) recorder->range_ = range;
    if (colours) recorder->colours_ = *colours;
    recorder->encoder_ = encoder;
    // A hidden name in the same folder, so the final rename stays on one file system.
    if (!recorder->file_.open(path, error)) return nullptr;
    if (*container == VideoContainer::Mp4) {
        recorder->h264_ = H264Encoder::open(kWidth * recorder->scale_, kHeight * recorder->scale_, threads, error);
        if (!recorder->h264_) {
            recorder->abandon();
            return nullptr;
        }
        recorder->setup_ = recorder->h264_->decoder_setup();
    }
    if (!recorder->spawn(*container, threads, error)) return nullptr;
    return recorder;
}

std::unique_ptr<VideoRecorder> VideoRecorder::start_coded(TimeRange range, std::string& error, int scale,
                                                          int threads) {
    std::unique_ptr<VideoRecorder> recorder(new VideoRecorder);
    recorder->scale_ = std::clamp(scale, 1, kMaxVideoScale);
    recorder->timed_ = true;
    recorder->range_ = range;
    recorder->keep_ = true;
    recorder->h264_ = H264Encoder::open(kWidth * recorder->scale_, kHeight * recorder->scale_, threads, error);
    if (!recorder->h264_) return nullptr;
    recorder->setup_ = recorder->h264_->decoder_setup();
    return recorder;
}

std::unique_ptr<VideoRecorder> VideoRecorder::start_joined(const fs::path& path, std::string& error,
                                                           const Encoder& encoder, int scale) {
    if (container_for(path) != VideoContainer::Mp4) {
        error = format(tr("cannot join videos into %s"), path.c_str());
        return nullptr;
    }
    std::unique_ptr<VideoRecorder> recorder(new VideoRecorder);
    recorder->scale_ = std::clamp(scale, 1, kMaxVideoScale);
    recorder->timed_ = true;
    recorder->range_done_ = true;  // no picture of its own comes
    recorder->encoder_ = encoder;
    recorder->header_waits_ = true;
    if (!recorder->file_.open(path, error)) return nullptr;
    if (!recorder->spawn(VideoContainer::Mp4, 0, error)) return nullptr;
    return recorder;
}

bool VideoRecorder::begin_joined(const std::vector<std::uint8_t>& setup) {
    if (!header_waits_ || !failure_.empty()) return false;
    header_waits_ = false;
    setup_ = setup;
    const auto head = timed_stream::header(kWidth * scale_, kHeight * scale_, &setup_);
    return write_all(head.data(), head.size());
}

// Starts ffmpeg writing the file, reading the pipe, and writes the timed stream's header.
bool VideoRecorder::spawn(VideoContainer container, int threads, std::string& error) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = system_error(tr("cannot make a pipe to ffmpeg"), errno);
        abandon();
        return false;
    }
    // Fewer, larger writes: one frame nearly fits the pipe.
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    std::vector<std::string> args = ffmpeg_arguments(container, "/dev/fd/3", scale_, threads);
    args[0] = encoder_.ffmpeg;
    messages_ = make_message_file();
    const pid_t pid = spawn_child(args, {fds[0], -1, messages_, file_.fd(), {}}, error);
    close(fds[0]);
    if (pid < 0) {
        close(fds[1]);
        error += tr(" (Debian's ffmpeg package records videos)");
        abandon();
        return false;
    }
    pid_ = pid;
    pipe_ = fds[1];
    if (timed_ && !header_waits_) {
        const auto head = timed_stream::header(kWidth * scale_, kHeight * scale_,
                                               container == VideoContainer::Mp4 ? &setup_ : nullptr);
        write_all(head.data(), head.size());
    }
    return true;
}

bool VideoRecorder::put_coded(const H264Packet& packet, std::int64_t offset) {
    if (!failure_.empty() || finished_) return false;
    H264Packet moved = packet;
    moved.at += offset;
    if (queue_coded(std::move(moved))) ++written_;
    return failure_.empty();
}

// Writes the coded frame held back, and holds `packet`: the last frame of the file is given a duration
// of its own (a refresh of the show), which the .mp4 needs to show it at all.
bool VideoRecorder::queue_coded(std::optional<H264Packet> packet) {
    if (held_ && failure_.empty()) {
        const std::int64_t duration = packet ? 0 : timed_stream::ticks(kSecond / 60);
        const auto prefix = timed_stream::frame_prefix(held_->at, held_->bytes.size(), held_->key, duration);
        if (write_all(prefix.data(), prefix.size())) write_all(held_->bytes.data(), held_->bytes.size());
    }
    held_ = std::move(packet);
    return failure_.empty();
}

std::string part_name(std::size_t index, VideoContainer container) {
    return "part" + std::to_string(index) + extension_of(container);
}

std::int64_t count_frames(int fd, const Encoder& encoder, std::string& error) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = system_error(tr("cannot make a pipe to ffprobe"), errno);
        return -1;
    }
    const std::vector<std::string> args = {encoder.ffprobe, "-v", "error", "-select_streams", "v:0", "-count_packets",
                                           "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0",
                                           kOutputThroughFd3};
    const int messages = make_message_file();
    const pid_t pid = spawn_child(args, {-1, fds[1], messages, fd, {}}, error);
    close(fds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; pid >= 0 && (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    const int status = pid < 0 ? -1 : wait_child(pid);
    const std::string said = last_message_line(read_messages(messages));
    if (messages >= 0) close(messages);
    if (pid < 0) return -1;
    if (!exited_successfully(status)) {
        error = format(tr("ffprobe failed reading the video (%s%s); no video written"), describe_status(status).c_str(),
                       (said.empty() ? "" : ": " + said).c_str());
        return -1;
    }
    char* end = nullptr;
    const long long frames = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str()) {
        error = tr("ffprobe gave no frame count for the video; no video written");
        return -1;
    }
    return frames;
}

namespace {

// ffmpeg's list of the parts to join. It names them relative to itself, by names of our own: nothing in
// it needs quoting. Each part but the last lasts until the next one starts: the joins then put every frame
// at its own time, whatever length a part's file gives its last frame.
std::string join_list(const std::vector<Nanos>& starts, VideoContainer container) {
    std::string list;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        list += "file '" + part_name(i, container) + "'\n";
        if (i + 1 < starts.size()) {
            static_assert(timed_stream::kTick * 1'000'000 == kSecond, "the durations are written in microseconds");
            const std::int64_t length = timed_stream::ticks(starts[i + 1]) - timed_stream::ticks(starts[i]);
            char duration[64];
            std::snprintf(duration, sizeof duration, "duration %lld.%06lld\n", static_cast<long long>(length / 1'000'000),
                          static_cast<long long>(length % 1'000'000));
            list += duration;
        }
    }
    return list;
}

}  // namespace

bool concatenate_videos(const fs::path& folder, const std::vector<Nanos>& starts, const fs::path& path,
                        std::int64_t frames, std::string& error, const Encoder& encoder, bool* device_full) {
    const auto container = container_for(path);
    if (!container || *container == VideoContainer::Gif) {
        error = format(tr("cannot join videos into %s"), path.c_str());
        return false;
    }
    const fs::path list_path = folder / "parts.txt";
    const std::string list = join_list(starts, *container);
    if (!write_file(list_path, list.data(), list.size(), error)) return false;
    OutputFile output;
    if (!output.open(path, error)) return false;
    // ffmpeg runs in the folder and is given the list by a name of ours: the parts' names are taken
    // relative to the list's as a web address would be, in which a "?" or "#" of the folder's name would
    // start a query or a fragment.
    std::vector<std::string> args = {encoder.ffmpeg, "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
                                     "-f", "concat", "-i", "file:" + list_path.filename().string(), "-c", "copy"};
    if (*container == VideoContainer::Mp4)
        args.insert(args.end(), {"-movflags", "+faststart", "-video_track_timescale",
                                 std::to_string(kSecond / timed_stream::kTick)});
    args.insert(args.end(), {"-f", *container == VideoContainer::Mp4 ? "mp4" : "webm", kOutputThroughFd3});
    const int messages = make_message_file();
    const pid_t pid = spawn_child(args, {-1, -1, messages, output.fd(), folder.string()}, error);
    const int status = pid < 0 ? -1 : wait_child(pid);
    const std::string said = read_messages(messages);
    if (messages >= 0) close(messages);
    unlink(list_path.c_str());
    if (pid < 0) return false;
    auto refused = [&] {
        const int reason = device_refusal(output.fd(), said);
        if (reason == 0) return false;
        if (device_full) *device_full = true;
        error = format(tr("%s; no video written"), std::strerror(reason));
        return true;
    };
    if (!exited_successfully(status)) {
        if (refused()) return false;
        const std::string line = last_message_line(said);
        error = format(tr("ffmpeg failed joining the parts (%s%s); no video written"), describe_status(status).c_str(),
                       (line.empty() ? "" : ": " + line).c_str());
        return false;
    }
    const std::int64_t joined = count_frames(output.fd(), encoder, error);
    if (joined != frames && refused()) return false;
    if (joined < 0) return false;
    if (joined != frames) {
        error = format(tr("the joined video has %s frames, not %s; no video written"), std::to_string(joined).c_str(),
                       std::to_string(frames).c_str());
        return false;
    }
    return output.commit(error);
}

bool join_coded_videos(VideoRecorder& joined, const std::vector<Nanos>& starts,
                       const std::vector<std::unique_ptr<VideoRecorder>>& parts, std::string& error,
                       bool* device_full) {
    // Encoders of the same settings give the same parameter sets: one serves the whole file.
    for (const auto& part : parts) {
        if (part->decoder_setup() != parts.front()->decoder_setup()) {
            error = tr("the stretches were coded differently; no video written");
            return false;
        }
    }
    joined.begin_joined(parts.front()->decoder_setup());
    for (std::size_t k = 0; k < parts.size(); ++k) {
        // Each stretch counts its frames from its start rounded to the stream's tick (see timed_stream).
        const std::int64_t offset = timed_stream::ticks(starts[k]);
        for (const H264Packet& packet : parts[k]->coded())
            if (!joined.put_coded(packet, offset)) break;
    }
    const bool ok = joined.finish(0, error);
    if (device_full && joined.device_full()) *device_full = true;
    return ok;
}

VideoRecorder::~VideoRecorder() {
    if (!finished_) abandon();
}

bool VideoRecorder::write_all(const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size && failure_.empty()) {
        const ssize_t n = write(pipe_, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) failure_ = system_error(tr("writing to ffmpeg"), errno);
        else done += static_cast<std::size_t>(n);
    }
    return failure_.empty();
}

void VideoRecorder::convert(const Screen& screen) {
    if (format_ == FrameFormat::Yuv420p) {
        if (in_frame_) {
            update_yuv420p(screen, *in_frame_, frame_, scale_);
        } else {
            to_yuv420p(screen, frame_, scale_);
            in_frame_ = std::make_unique<Screen>();
        }
        *in_frame_ = screen;
    } else to_pal8(screen, frame_, scale_, colours_ ? &*colours_ : nullptr);
}

bool VideoRecorder::write_frames(std::int64_t count) {
    for (std::int64_t i = 0; i < count && failure_.empty(); ++i) {
        if (!converted_) {
            convert(*shown_);
            converted_ = true;
        }
        if (write_all(frame_.data(), frame_.size())) ++written_;
    }
    return failure_.empty();
}

namespace {

bool same_picture(const Screen& a, const Screen& b) {
    if (a.palette() != b.palette()) return false;
    for (int y = 0; y < kHeight; ++y)
        if (std::memcmp(a.row(y), b.row(y), kWidth) != 0) return false;
    return true;
}

}  // namespace

// A frame of the timed stream: `screen` from `at` on, unless it is the picture of the frame before; with
// `again`, the frame before once more.
bool VideoRecorder::write_timed(const Screen& screen, Nanos at, bool again) {
    std::vector<std::uint8_t> unchanged;
    if (!again) {
        if (last_at_ >= 0 && in_frame_ && same_picture(screen, *in_frame_)) return true;
        if (h264_ && in_frame_) unchanged = unchanged_macroblocks(screen, *in_frame_, scale_);
        convert(screen);
    } else if (h264_ && in_frame_) {
        unchanged = unchanged_macroblocks(*in_frame_, *in_frame_, scale_);
    }
    const std::int64_t tick = timed_stream::ticks(at) - timed_stream::ticks(range_.from);
    last_at_ = at;
    if (h264_) {
        if (!h264_->encode(frame_, tick, unchanged, packets_)) failure_ = tr("x264 failed coding a frame");
        else ++written_;
        return send_packets();
    }
    const auto prefix = timed_stream::frame_prefix(tick, frame_.size());
    if (write_all(prefix.data(), prefix.size()) && write_all(frame_.data(), frame_.size())) ++written_;
    return failure_.empty();
}

// The coded frames so far, down the pipe to ffmpeg, or kept.
bool VideoRecorder::send_packets() {
    if (keep_) {
        std::move(packets_.begin(), packets_.end(), std::back_inserter(kept_));
        packets_.clear();
        return failure_.empty();
    }
    for (H264Packet& packet : packets_)
        if (!queue_coded(std::move(packet))) break;
    packets_.clear();
    return failure_.empty();
}

bool VideoRecorder::timed_presented(const Screen& screen, Nanos now) {
    if (range_.to >= 0 && now >= range_.to) {
        range_done_ = true;
        return true;
    }
    if (now < range_.from) {
        *shown_ = screen;
        return true;
    }
    // The stretch starts with the picture on show as it starts: black at the very start of the show. A
    // picture presented less than a millisecond after the start (the .webm's time base) takes its place.
    if (last_at_ < 0 && now > range_.from) {
        if (now - range_.from < kSecond / 1000) return write_timed(screen, range_.from);
        if (!write_timed(*shown_, range_.from)) return false;
    }
    return write_timed(screen, now);
}

bool VideoRecorder::presented(const Screen& screen, Nanos now) {
    if (!failure_.empty() || finished_) return false;
    if (timed_) return range_done_ || timed_presented(screen, now);
    if (!write_frames(schedule_.advance_to(now))) return false;
    *shown_ = screen;
    converted_ = false;
    return true;
}

void VideoRecorder::write_tail(Nanos end) {
    if (failure_.empty() && timed_ && !range_done_) {
        // A stretch that saw no picture of its own shows the one on show as it starts; the last one lasts
        // until the run's end, where its picture comes once more.
        if (last_at_ < 0) write_timed(*shown_, range_.from);
        if (range_.to < 0 && end - last_at_ >= kSecond / 1000 && in_frame_) write_timed(*in_frame_, end, true);
    } else if (failure_.empty() && !timed_) write_frames(schedule_.finish_at(end));
    if (h264_ && failure_.empty()) {
        if (!h264_->flush(packets_)) failure_ = tr("x264 failed coding a frame");
        send_packets();
    }
    h264_.reset();
}

bool VideoRecorder::finish(Nanos end, std::string& error) {
    if (finished_) return true;
    write_tail(end);
    if (keep_) {
        finished_ = true;
        if (!failure_.empty()) error = format(tr("%s; no video written"), failure_.c_str());
        return failure_.empty();
    }
    queue_coded(std::nullopt);
    close(pipe_);
    pipe_ = -1;
    const int status = wait_child(pid_);
    pid_ = -1;
    const std::string said = read_messages(messages_);
    // A full device is said once, by the file's name: ffmpeg's own words for it would come once for each
    // stretch, and what fails after it (ffprobe reading a file cut short) is only its consequence.
    auto refused = [&] {
        const int reason = device_refusal(file_.fd(), said);
        if (reason == 0) return false;
        device_full_ = true;
        error = format(tr("%s; no video written"), std::strerror(reason));
        return true;
    };
    if (!exited_successfully(status)) {
        if (!refused()) {
            const std::string line = last_message_line(said);
            error =
                format(tr("ffmpeg failed (%s%s)%s; no video written"), describe_status(status).c_str(),
                       (line.empty() ? "" : ": " + line).c_str(), (failure_.empty() ? "" : ", " + failure_).c_str());
        }
        abandon();
        return false;
    }
    if (!failure_.empty()) {
        if (!refused()) error = format(tr("%s; no video written"), failure_.c_str());
        abandon();
        return false;
    }
    const std::int64_t stored = count_frames(file_.fd(), encoder_, error);
    if (stored != written_) {
        if (!refused() && stored >= 0) {
            error = format(tr("ffmpeg stored %s of the %s frames; no video written"), std::to_string(stored).c_str(),
                           std::to_string(written_).c_str());
        }
        abandon();
        return false;
    }
    if (!file_.commit(error)) {
        abandon();
        return false;
    }
    // What ffmpeg said although it succeeded is passed on as it said it.
    if (!said.empty()) std::fputs(said.c_str(), stderr);
    finished_ = true;
    return true;
}

void VideoRecorder::abandon() {
    h264_.reset();
    if (pipe_ >= 0) close(pipe_);
    pipe_ = -1;
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        wait_child(pid_);
    }
    pid_ = -1;
    if (messages_ >= 0) close(messages_);
    messages_ = -1;
    file_.discard();
    finished_ = true;
}

}  // namespace vk
