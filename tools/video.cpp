#include "tools/video.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "tools/png_file.h"

extern char** environ;

namespace vk {

namespace {

constexpr std::size_t kPixels = std::size_t{Screen::kWidth} * Screen::kHeight;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string system_error(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// The directory part of a path, and the rest.
std::pair<std::string, std::string> split_path(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string describe_status(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

}  // namespace

std::optional<VideoContainer> container_for(const std::string& path) {
    const std::string name = lower(split_path(path).second);
    if (ends_with(name, ".mp4")) return VideoContainer::Mp4;
    if (ends_with(name, ".webm")) return VideoContainer::Webm;
    if (ends_with(name, ".gif")) return VideoContainer::Gif;
    return std::nullopt;
}

int frame_rate_for(VideoContainer container) { return container == VideoContainer::Gif ? 50 : 60; }

FrameFormat frame_format_for(VideoContainer container) {
    return container == VideoContainer::Gif ? FrameFormat::Pal8 : FrameFormat::Yuv420p;
}

std::vector<std::string> ffmpeg_arguments(VideoContainer container, const std::string& output) {
    const bool yuv = frame_format_for(container) == FrameFormat::Yuv420p;
    std::vector<std::string> args = {
        "ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
        "-f", "rawvideo", "-pixel_format", yuv ? "yuv420p" : "pal8",
        "-video_size", std::to_string(Screen::kWidth) + "x" + std::to_string(Screen::kHeight),
        "-framerate", std::to_string(frame_rate_for(container)), "-i", "pipe:0", "-an"};
    if (yuv) {
        args.insert(args.end(), {"-color_range", "tv", "-colorspace", "smpte170m", "-color_primaries",
                                 "smpte170m", "-color_trc", "smpte170m"});
    }
    switch (container) {
        case VideoContainer::Mp4:
            // Most frames repeat the one before, which H.264 codes as skipped blocks; the fastest preset
            // keeps the encoder ahead of the show, and flat colours compress well even so.
            args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                     "-movflags", "+faststart", "-f", "mp4"});
            break;
        case VideoContainer::Webm:
            args.insert(args.end(), {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
                                     "-row-mt", "1", "-crf", "32", "-b:v", "0", "-pix_fmt", "yuv420p", "-f",
                                     "webm"});
            break;
        case VideoContainer::Gif:
            args.insert(args.end(), {"-f", "gif"});
            break;
    }
    // "file:" keeps a name such as "a:b.mp4" from being read as a protocol.
    args.insert(args.end(), {"-r", std::to_string(frame_rate_for(container)), "file:" + output});
    return args;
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

void to_pal8(const Screen& screen, std::vector<std::uint8_t>& out) {
    out.resize(kPixels + 256 * 4);
    for (int y = 0; y < Screen::kHeight; ++y)
        for (int x = 0; x < Screen::kWidth; ++x)
            out[static_cast<std::size_t>(y) * Screen::kWidth + x] = screen.row(y)[x] & 15;
    std::uint32_t palette[256] = {};
    for (std::size_t a = 0; a < 16; ++a) {
        const Rgb6 c = screen.palette()[a];
        palette[a] = 0xff000000u | std::uint32_t{to_8bit(c.red)} << 16 | std::uint32_t{to_8bit(c.green)} << 8 |
                     to_8bit(c.blue);
    }
    std::memcpy(out.data() + kPixels, palette, sizeof palette);
}

void to_yuv420p(const Screen& screen, std::vector<std::uint8_t>& out) {
    // Each attribute's Y, and its U and V scaled by 4 so a 2 x 2 block sums without rounding.
    std::array<std::uint8_t, 16> luma;
    std::array<int, 16> cb4, cr4;
    for (std::size_t a = 0; a < 16; ++a) {
        const Rgb6 c = screen.palette()[a];
        const double r = to_8bit(c.red), g = to_8bit(c.green), b = to_8bit(c.blue);
        luma[a] = static_cast<std::uint8_t>(std::lround(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255));
        cb4[a] = static_cast<int>(std::lround(4 * (128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255)));
        cr4[a] = static_cast<int>(std::lround(4 * (128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255)));
    }
    constexpr int kW = Screen::kWidth, kH = Screen::kHeight;
    out.resize(kPixels * 3 / 2);
    std::uint8_t* y_plane = out.data();
    std::uint8_t* u_plane = y_plane + kPixels;
    std::uint8_t* v_plane = u_plane + kPixels / 4;
    for (int y = 0; y < kH; ++y) {
        const std::uint8_t* row = screen.row(y);
        for (int x = 0; x < kW; ++x) *y_plane++ = luma[row[x] & 15];
    }
    for (int y = 0; y < kH; y += 2) {
        const std::uint8_t* top = screen.row(y);
        const std::uint8_t* bottom = screen.row(y + 1);
        for (int x = 0; x < kW; x += 2) {
            const int a = top[x] & 15, b = top[x + 1] & 15, c = bottom[x] & 15, d = bottom[x + 1] & 15;
            *u_plane++ = static_cast<std::uint8_t>((cb4[a] + cb4[b] + cb4[c] + cb4[d] + 8) / 16);
            *v_plane++ = static_cast<std::uint8_t>((cr4[a] + cr4[b] + cr4[c] + cr4[d] + 8) / 16);
        }
    }
}

namespace {

// A hidden, new file beside `path`, for a result to be renamed into place.
bool make_temporary(const std::string& path, std::string& temporary, std::string& error) {
    const auto [dir, base] = split_path(path);
    std::string pattern = dir + "/." + base + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error = system_error("cannot create a file in " + dir, errno);
        return false;
    }
    fchmod(fd, 0644);
    close(fd);
    temporary = pattern;
    return true;
}

// Runs `args` (program first, looked up in PATH) with `input` as its standard input (-1: none) and
// standard output thrown away. Returns the child, or -1 with `error` set.
pid_t spawn(std::vector<std::string> args, int input, std::string& error) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, 0);
    else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        error = system_error("cannot run " + args[0] + " (Debian's ffmpeg package records videos)", spawned);
        return -1;
    }
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

bool succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

}  // namespace

std::unique_ptr<VideoRecorder> VideoRecorder::start(const std::string& path, std::string& error,
                                                    const std::string& ffmpeg, FrameRange range) {
    const auto container = container_for(path);
    if (!container) {
        error = "cannot tell the video format of " + path + " (use .mp4, .webm or .gif)";
        return nullptr;
    }
    std::unique_ptr<VideoRecorder> recorder(new VideoRecorder);
    recorder->path_ = path;
    recorder->format_ = frame_format_for(*container);
    recorder->schedule_ = FrameSchedule(frame_rate_for(*container));
    recorder->range_ = range;
    // A hidden name in the same directory, so the final rename stays on one file system.
    if (!make_temporary(path, recorder->temporary_, error)) return nullptr;

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = system_error("cannot make a pipe to ffmpeg", errno);
        recorder->abandon();
        return nullptr;
    }
    // Fewer, larger writes: one frame nearly fits the pipe.
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    std::vector<std::string> args = ffmpeg_arguments(*container, recorder->temporary_);
    args[0] = ffmpeg;
    const pid_t pid = spawn(args, fds[0], error);
    close(fds[0]);
    if (pid < 0) {
        close(fds[1]);
        recorder->abandon();
        return nullptr;
    }
    recorder->pid_ = pid;
    recorder->pipe_ = fds[1];
    // A dead ffmpeg must show up as a failed write, not kill the renderer.
    signal(SIGPIPE, SIG_IGN);
    return recorder;
}

bool concatenate_videos(const std::vector<std::string>& parts, const std::string& path, std::string& error,
                        const std::string& ffmpeg) {
    const auto container = container_for(path);
    if (!container || *container == VideoContainer::Gif) {
        error = "cannot join videos into " + path;
        return false;
    }
    std::string list, output;
    if (!make_temporary(path + ".list", list, error)) return false;
    if (!make_temporary(path, output, error)) {
        unlink(list.c_str());
        return false;
    }
    {
        std::ofstream out(list);
        for (const auto& part : parts) {
            std::string quoted;
            for (char c : part) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
            out << "file '" << quoted << "'\n";
        }
    }
    std::vector<std::string> args = {ffmpeg, "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
                                     "-f", "concat", "-safe", "0", "-i", "file:" + list, "-c", "copy"};
    // The joins shift each part's times by its length in microseconds, a little off a whole frame; a track
    // that counts in frames puts every frame back on its place.
    if (*container == VideoContainer::Mp4)
        args.insert(args.end(), {"-movflags", "+faststart", "-video_track_timescale", "60"});
    args.insert(args.end(), {"-f", *container == VideoContainer::Mp4 ? "mp4" : "webm", "file:" + output});
    const pid_t pid = spawn(args, -1, error);
    const int status = pid < 0 ? -1 : wait_for(pid);
    unlink(list.c_str());
    bool ok = pid >= 0 && succeeded(status);
    if (pid >= 0 && !ok) error = "ffmpeg failed joining the parts (" + describe_status(status) + ")";
    if (ok && rename(output.c_str(), path.c_str()) != 0) {
        error = system_error("cannot move the video into place as " + path, errno);
        ok = false;
    }
    if (!ok) unlink(output.c_str());
    return ok;
}

VideoRecorder::~VideoRecorder() {
    if (!finished_) abandon();
}

bool VideoRecorder::write_frames(std::int64_t count) {
    // The frames just counted are the `count` before the schedule's next one.
    const std::int64_t first = schedule_.frames() - count;
    for (std::int64_t frame = first; frame < first + count && failure_.empty(); ++frame) {
        if (!range_.holds(frame)) continue;
        if (!converted_) {
            if (format_ == FrameFormat::Yuv420p) to_yuv420p(*shown_, frame_);
            else to_pal8(*shown_, frame_);
            converted_ = true;
        }
        std::size_t done = 0;
        while (done < frame_.size()) {
            const ssize_t n = write(pipe_, frame_.data() + done, frame_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failure_ = system_error("writing to ffmpeg", errno);
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        if (failure_.empty()) ++written_;
    }
    return failure_.empty();
}

bool VideoRecorder::presented(const Screen& screen, Nanos now) {
    if (!failure_.empty() || finished_) return false;
    if (!write_frames(schedule_.advance_to(now))) return false;
    if (!range_done()) {
        *shown_ = screen;
        converted_ = false;
    }
    return true;
}

bool VideoRecorder::finish(Nanos end, std::string& error) {
    if (finished_) return true;
    if (failure_.empty() && !range_done()) write_frames(schedule_.finish_at(end));
    close(pipe_);
    pipe_ = -1;
    const int status = wait_for(pid_);
    pid_ = -1;
    if (!succeeded(status)) {
        error = "ffmpeg failed (" + describe_status(status) + ")" + (failure_.empty() ? "" : ", " + failure_) +
                "; no video written";
        abandon();
        return false;
    }
    if (!failure_.empty()) {
        error = failure_ + "; no video written";
        abandon();
        return false;
    }
    if (rename(temporary_.c_str(), path_.c_str()) != 0) {
        error = system_error("cannot move the video into place as " + path_, errno);
        abandon();
        return false;
    }
    temporary_.clear();
    finished_ = true;
    return true;
}

void VideoRecorder::abandon() {
    if (pipe_ >= 0) close(pipe_);
    pipe_ = -1;
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        wait_for(pid_);
    }
    pid_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    finished_ = true;
}

}  // namespace vk
