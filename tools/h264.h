// H.264 coded in the renderer itself, through Debian's libx264, for the .mp4.
//
// The renderer knows which parts of each picture changed: most of the show's pictures redraw a few small
// rectangles. Told which macroblocks are the same as in the frame before (x264's "mb_info"), x264 leaves
// them as they are without searching them, and the raw frames no longer go through a pipe to another
// process, which copied each 1.8 MB frame twice at scale 2 and decoded it again. ffmpeg only puts the coded
// frames, with their times, into the .mp4 (see VideoRecorder).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace vk {

// A coded frame: its moment on the stream's clock, whether it is a key frame, and its NAL units, each
// preceded by its length in four bytes (as an .mp4 and Matroska hold them).
struct H264Packet {
    std::int64_t at = 0;
    bool key = false;
    std::vector<std::uint8_t> bytes;
};

// For each 16 x 16 macroblock of a frame of the show at `scale`, row by row, whether it shows the same
// pixels in `screen` as in `before` (1) or not (0). Every block differs when the palette does.
std::vector<std::uint8_t> unchanged_macroblocks(const Screen& screen, const Screen& before, int scale);

class H264Encoder {
public:
    // An encoder of frames of `width` x `height` in planar 4:2:0, on a clock of microseconds, with
    // `threads` threads (0: x264's choice). Nothing, with `error` set, when x264 refuses.
    static std::unique_ptr<H264Encoder> open(int width, int height, int threads, std::string& error);
    ~H264Encoder();
    H264Encoder(const H264Encoder&) = delete;
    H264Encoder& operator=(const H264Encoder&) = delete;

    // What a decoder needs first (an "avcC" record: the sequence and picture parameter sets).
    const std::vector<std::uint8_t>& decoder_setup() const { return setup_; }
    // Codes `frame` (planar 4:2:0 of the encoder's size) shown from `at` on; `unchanged`, when not empty,
    // marks the macroblocks that are as in the frame before (see unchanged_macroblocks). The packets
    // coded meanwhile are appended to `out`: x264 holds some frames back to look ahead.
    bool encode(const std::vector<std::uint8_t>& frame, std::int64_t at, const std::vector<std::uint8_t>& unchanged,
                std::vector<H264Packet>& out);
    // Codes the frames held back.
    bool flush(std::vector<H264Packet>& out);

private:
    H264Encoder() = default;
    struct State;
    std::unique_ptr<State> state_;
    std::vector<std::uint8_t> setup_;
    int width_ = 0, height_ = 0;
};

}  // namespace vk
