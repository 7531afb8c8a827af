#include "platform/media/ffmpeg_video_frames.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/media/vips_image_codec.h"

namespace quill::platform::media {
namespace {

// Enough for the first frame of an ordinary file, with its audio interleaved and some
// damaged packets before it; a file that yields nothing by then is given up on.
constexpr int kMaxPackets = 500;

struct InputCloser {
    void operator()(AVFormatContext* input) const { avformat_close_input(&input); }
};
struct DecoderFreer {
    void operator()(AVCodecContext* decoder) const { avcodec_free_context(&decoder); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ScalerFreer {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

using Input = std::unique_ptr<AVFormatContext, InputCloser>;
using Decoder = std::unique_ptr<AVCodecContext, DecoderFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;
using Scaler = std::unique_ptr<SwsContext, ScalerFreer>;

void silence_ffmpeg() {
    static const bool silenced = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)silenced;
}

Input open_input(const std::string& path) {
    // The file alone: only the file protocol, no data references to other files, and
    // the QuickTime/MPEG-4 reader whatever the content looks like, so that a playlist
    // or a concatenation script named ".mp4" is not obeyed.
    const AVInputFormat* quicktime = av_find_input_format("mov");
    if (quicktime == nullptr) return nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "enable_drefs", "0", 0);
    AVFormatContext* input = nullptr;
    std::string url = "file:" + path;
    int status = avformat_open_input(&input, url.c_str(), quicktime, &options);
    av_dict_free(&options);
    if (status < 0) return nullptr;
    return Input(input);
}

// A real video track: cover art of an audio file does not count.
int find_video_stream(AVFormatContext* input) {
    int best = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    auto usable = [&](unsigned index) {
        const AVStream* stream = input->streams[index];
        return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
               (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 &&
               avcodec_find_decoder(stream->codecpar->codec_id) != nullptr;
    };
    if (best >= 0 && usable(static_cast<unsigned>(best))) return best;
    for (unsigned index = 0; index < input->nb_streams; ++index) {
        if (usable(index)) return static_cast<int>(index);
    }
    return -1;
}

// Clockwise quarter turns that show the track upright; 0 for other angles.
int quarter_turns(const AVStream* stream) {
    double clockwise = 0;
    std::size_t size = 0;
    const std::uint8_t* side = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (side != nullptr && size >= 9 * sizeof(std::int32_t)) {
        double counter_clockwise = av_display_rotation_get(reinterpret_cast<const std::int32_t*>(side));
        if (std::isnan(counter_clockwise)) return 0;
        clockwise = -counter_clockwise;
    } else if (const AVDictionaryEntry* rotate = av_dict_get(stream->metadata, "rotate", nullptr, 0)) {
        clockwise = std::strtod(rotate->value, nullptr);
    }
    if (!std::isfinite(clockwise)) return 0;
    double turns = std::round(clockwise / 90.0);
    if (std::abs(clockwise - turns * 90.0) > 1.0) return 0;
    return static_cast<int>(std::fmod(std::fmod(turns, 4.0) + 4.0, 4.0));
}

Decoder open_decoder(const AVStream* stream) {
    // A file that declares vast frames is given up on before anything is decoded; the
    // decoder refuses larger frames that turn up later.
    const AVCodecParameters* parameters = stream->codecpar;
    if (std::uint64_t(std::max(parameters->width, 0)) * std::uint64_t(std::max(parameters->height, 0)) >
        kMaxPicturePixels)
        return nullptr;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (codec == nullptr) return nullptr;
    Decoder decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0) return nullptr;
    decoder->thread_count = 1;
    decoder->max_pixels = static_cast<std::int64_t>(kMaxPicturePixels);
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return nullptr;
    return decoder;
}

Frame decode_first_frame(AVFormatContext* input, int index, AVCodecContext* decoder) {
    Packet packet(av_packet_alloc());
    Frame frame(av_frame_alloc());
    if (!packet || !frame) return nullptr;
    auto received = [&] { return avcodec_receive_frame(decoder, frame.get()) == 0; };

    for (int read = 0; read < kMaxPackets; ++read) {
        if (av_read_frame(input, packet.get()) < 0) break;
        bool ours = packet->stream_index == index;
        // A packet the decoder refuses is damaged: go on with the next one.
        if (ours) avcodec_send_packet(decoder, packet.get());
        av_packet_unref(packet.get());
        if (ours && received()) return frame;
    }
    // Frames the decoder still holds back for reordering.
    avcodec_send_packet(decoder, nullptr);
    if (received()) return frame;
    return nullptr;
}

// The frame's own colour matrix and range rather than the scaler's BT.601 guess.
void match_colours(SwsContext* scaler, const AVFrame* frame) {
    int* inverse = nullptr;
    int* table = nullptr;
    int source_range = 0, target_range = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(scaler, &inverse, &source_range, &table, &target_range, &brightness, &contrast,
                                 &saturation) < 0) {
        return;  // RGB input: nothing to match
    }
    const int* coefficients = inverse;
    if (frame->colorspace != AVCOL_SPC_UNSPECIFIED) coefficients = sws_getCoefficients(frame->colorspace);
    if (frame->color_range == AVCOL_RANGE_JPEG) source_range = 1;
    sws_setColorspaceDetails(scaler, coefficients, source_range, table, target_range, brightness, contrast, saturation);
}

std::optional<Bytes> encode_frame(const AVFrame* frame, AVRational aspect, int turns, int max_width, int max_height) {
    int width = frame->width;
    int height = frame->height;
    if (width <= 0 || height <= 0) return std::nullopt;

    double shown_width = width;
    double shown_height = height;
    if (aspect.num > 0 && aspect.den > 0) shown_width = width * av_q2d(aspect);
    if (turns % 2 != 0) std::swap(shown_width, shown_height);
    double scale = std::min({1.0, max_width / shown_width, max_height / shown_height});
    int out_width = std::max(1, static_cast<int>(std::lround(shown_width * scale)));
    int out_height = std::max(1, static_cast<int>(std::lround(shown_height * scale)));
    // Scale before turning: fewer pixels to turn.
    if (turns % 2 != 0) std::swap(out_width, out_height);

    Scaler scaler(sws_getContext(width, height, static_cast<AVPixelFormat>(frame->format), out_width, out_height,
                                 AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler) return std::nullopt;
    match_colours(scaler.get(), frame);

    Bytes rgb(std::size_t(out_width) * std::size_t(out_height) * 3);
    std::uint8_t* planes[4] = {rgb.data(), nullptr, nullptr, nullptr};
    int strides[4] = {out_width * 3, 0, 0, 0};
    if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, height, planes, strides) != out_height) {
        return std::nullopt;
    }
    return encode_rgb_as_jpeg(rgb, out_width, out_height, turns);
}

}  // namespace

std::optional<Bytes> FfmpegVideoFrames::first_frame(const std::string& path, int max_width, int max_height) {
    if (max_width <= 0 || max_height <= 0) return std::nullopt;
    silence_ffmpeg();

    Input input = open_input(path);
    if (!input) return std::nullopt;
    int index = find_video_stream(input.get());
    if (index < 0) return std::nullopt;
    AVStream* stream = input->streams[index];
    for (unsigned other = 0; other < input->nb_streams; ++other) {
        if (static_cast<int>(other) != index) input->streams[other]->discard = AVDISCARD_ALL;
    }

    Decoder decoder = open_decoder(stream);
    if (!decoder) return std::nullopt;
    Frame frame = decode_first_frame(input.get(), index, decoder.get());
    if (!frame) return std::nullopt;
    AVRational aspect = av_guess_sample_aspect_ratio(input.get(), stream, frame.get());
    return encode_frame(frame.get(), aspect, quarter_turns(stream), max_width, max_height);
}

}  // namespace quill::platform::media
