#include "tools/h264.h"

#include <cstdlib>
#include <cstring>

extern "C" {
#include <x264.h>
}

namespace vk {

namespace {

constexpr int kBlock = 16;

// The settings, as x264's own parameters, beside the preset `fast` tuned for animation, High profile and
// constant quality 10. Most of each picture is the picture before it, moved or not at all: the wider
// motion search (`umh`) keeps the flat colours and hard edges sharp at the size of slower presets. No
// B-frames: between two pictures of pixel art they save little and cost time. Keyframes are rare (a scene
// cut still makes its own), and neither weighted prediction (the palette changes at once, there are no
// fades to follow) nor the deblocking filter nor adaptive quantisation is used: the filter and the
// quantisation blur or starve the one-pixel edges and dots that make up the pictures. What stays up is
// worth coding well once: a lookahead of 20 frames and a stronger macroblock tree (`qcomp=0.4`) give the
// parts of a picture that later frames keep their quality, above all in a stretch's first frame, and the
// lookahead is what each encoder's memory grows with. The colours are BT.601's studio range, as the
// renderer converts them.
constexpr const char* kSettings[][2] = {
    {"me", "umh"},        {"subme", "7"},           {"bframes", "0"},         {"weightp", "0"},
    {"qcomp", "0.4"},     {"aq-mode", "0"},         {"no-deblock", "1"},      {"keyint", "600"},
    {"rc-lookahead", "20"}, {"crf", "10"},          {"colorprim", "smpte170m"}, {"transfer", "smpte170m"},
    {"colormatrix", "smpte170m"},
};

void put_u16(std::vector<std::uint8_t>& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// The avcC record of one sequence and one picture parameter set, each NAL given with its 4-byte length.
std::vector<std::uint8_t> decoder_record(const x264_nal_t& sps, const x264_nal_t& pps) {
    const std::uint8_t* s = sps.p_payload + 4;
    const std::size_t s_size = static_cast<std::size_t>(sps.i_payload) - 4;
    const std::uint8_t* p = pps.p_payload + 4;
    const std::size_t p_size = static_cast<std::size_t>(pps.i_payload) - 4;
    // version 1, the profile, its constraints and the level as the sequence set gives them, lengths in 4
    // bytes, one sequence set, one picture set
    std::vector<std::uint8_t> out = {1, s[1], s[2], s[3], 0xff, 0xe1};
    put_u16(out, s_size);
    out.insert(out.end(), s, s + s_size);
    out.push_back(1);
    put_u16(out, p_size);
    out.insert(out.end(), p, p + p_size);
    return out;
}

void take(int bytes, const x264_nal_t* nals, int count, const x264_picture_t& picture, std::vector<H264Packet>& out) {
    if (bytes <= 0 || count <= 0) return;
    // The NALs of a frame lie one after another from the first's payload on.
    H264Packet packet;
    packet.at = picture.i_pts;
    packet.key = picture.b_keyframe != 0;
    packet.bytes.assign(nals[0].p_payload, nals[0].p_payload + bytes);
    out.push_back(std::move(packet));
}

}  // namespace

std::vector<std::uint8_t> unchanged_macroblocks(const Screen& screen, const Screen& before, int scale) {
    const int columns = Screen::kWidth * scale / kBlock, rows = Screen::kHeight * scale / kBlock;
    std::vector<std::uint8_t> same(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
    if (screen.palette() != before.palette()) return same;
    for (int my = 0; my < rows; ++my) {
        // The rows and columns of the show that the block's pixels (and its chroma, which averages
        // pixels of the block only) come from.
        const int top = my * kBlock / scale, bottom = (my * kBlock + kBlock - 1) / scale;
        for (int mx = 0; mx < columns; ++mx) {
            const int left = mx * kBlock / scale, right = (mx * kBlock + kBlock - 1) / scale;
            bool equal = true;
            for (int y = top; y <= bottom && equal; ++y)
                equal = std::memcmp(screen.row(y) + left, before.row(y) + left, static_cast<std::size_t>(right - left + 1)) == 0;
            same[static_cast<std::size_t>(my * columns + mx)] = equal ? 1 : 0;
        }
    }
    return same;
}

struct H264Encoder::State {
    x264_t* encoder = nullptr;
};

std::unique_ptr<H264Encoder> H264Encoder::open(int width, int height, int threads, std::string& error) {
    x264_param_t param;
    if (x264_param_default_preset(&param, "fast", "animation") != 0) return error = "x264 has no preset fast", nullptr;
    param.i_width = width;
    param.i_height = height;
    param.i_csp = X264_CSP_I420;
    param.i_threads = threads > 0 ? threads : X264_THREADS_AUTO;
    param.i_log_level = X264_LOG_ERROR;
    // Each frame keeps its own time, in microseconds; 60 a second is what the show presents at most.
    param.b_vfr_input = 1;
    param.i_timebase_num = 1;
    param.i_timebase_den = 1'000'000;
    param.i_fps_num = 60;
    param.i_fps_den = 1;
    param.b_annexb = 0;
    param.b_repeat_headers = 0;
    param.rc.i_rc_method = X264_RC_CRF;
    param.analyse.b_mb_info = 1;
    for (const auto& setting : kSettings) {
        if (x264_param_parse(&param, setting[0], setting[1]) != 0)
            return error = std::string("x264 does not take ") + setting[0] + "=" + setting[1], nullptr;
    }
    param.vui.b_fullrange = 0;
    if (x264_param_apply_profile(&param, "high") != 0) return error = "x264 cannot code the High profile", nullptr;
    std::unique_ptr<H264Encoder> encoder(new H264Encoder);
    encoder->state_ = std::make_unique<State>();
    encoder->width_ = width;
    encoder->height_ = height;
    encoder->state_->encoder = x264_encoder_open(&param);
    if (!encoder->state_->encoder) return error = "x264 cannot start", nullptr;
    x264_nal_t* nals = nullptr;
    int count = 0;
    if (x264_encoder_headers(encoder->state_->encoder, &nals, &count) < 0) return error = "x264 gave no headers", nullptr;
    const x264_nal_t *sps = nullptr, *pps = nullptr;
    for (int i = 0; i < count; ++i) {
        if (nals[i].i_type == NAL_SPS) sps = &nals[i];
        if (nals[i].i_type == NAL_PPS) pps = &nals[i];
    }
    if (!sps || !pps || sps->i_payload < 8) return error = "x264 gave no parameter sets", nullptr;
    encoder->setup_ = decoder_record(*sps, *pps);
    return encoder;
}

H264Encoder::~H264Encoder() {
    if (state_ && state_->encoder) x264_encoder_close(state_->encoder);
}

bool H264Encoder::encode(const std::vector<std::uint8_t>& frame, std::int64_t at,
                         const std::vector<std::uint8_t>& unchanged, std::vector<H264Packet>& out) {
    const std::size_t pixels = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    if (frame.size() != pixels * 3 / 2) return false;
    x264_picture_t picture, coded;
    x264_picture_init(&picture);
    picture.img.i_csp = X264_CSP_I420;
    picture.img.i_plane = 3;
    // x264 copies the planes as it takes the frame; it only reads them.
    auto* base = const_cast<std::uint8_t*>(frame.data());
    picture.img.plane[0] = base;
    picture.img.plane[1] = base + pixels;
    picture.img.plane[2] = base + pixels + pixels / 4;
    picture.img.i_stride[0] = width_;
    picture.img.i_stride[1] = picture.img.i_stride[2] = width_ / 2;
    picture.i_pts = at;
    if (!unchanged.empty()) {
        // x264 reads the flags when it codes the frame, frames later: a copy of its own, which it frees.
        auto* flags = static_cast<std::uint8_t*>(std::malloc(unchanged.size()));
        if (!flags) return false;
        for (std::size_t i = 0; i < unchanged.size(); ++i) flags[i] = unchanged[i] ? X264_MBINFO_CONSTANT : 0;
        picture.prop.mb_info = flags;
        picture.prop.mb_info_free = std::free;
    }
    x264_nal_t* nals = nullptr;
    int count = 0;
    const int bytes = x264_encoder_encode(state_->encoder, &nals, &count, &picture, &coded);
    if (bytes < 0) return false;
    take(bytes, nals, count, coded, out);
    return true;
}

bool H264Encoder::flush(std::vector<H264Packet>& out) {
    while (x264_encoder_delayed_frames(state_->encoder) > 0) {
        x264_picture_t coded;
        x264_nal_t* nals = nullptr;
        int count = 0;
        const int bytes = x264_encoder_encode(state_->encoder, &nals, &count, nullptr, &coded);
        if (bytes < 0) return false;
        take(bytes, nals, count, coded, out);
    }
    return true;
}

}  // namespace vk
