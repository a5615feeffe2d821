// The bridge's transcoders: each decodes one input stream and encodes it again, handing each encoded packet
// on. Video becomes H.264 High level 4.1 (libx264 veryfast, at most 1920x1080, two-second groups of
// pictures), audio AAC stereo at 48 kHz.
#pragma once

#include "media/av_handles.h"
#include "media/media_error.h"

#include <functional>
#include <memory>

namespace mivuno::media {

// Decodes one input stream and encodes it again, handing each encoded packet on.
class Transcoder {
  public:
    virtual ~Transcoder() = default;
    // Takes a packet of the input stream (nullptr: the end, flush everything).
    virtual void send(const AVPacket* packet) = 0;
    AVCodecContext& encoder() { return *encoder_; }

    // Frames before this time (in seconds of the source) are decoded but not encoded: a restart at a time
    // begins there, not at the key frame before it.
    void skipBefore(double seconds) { skipBefore_ = seconds; }

  protected:
    explicit Transcoder(AVRational inputBase) : inputBase_(inputBase) {}

    bool early(const AVFrame& frame) const {
        return skipBefore_ > 0 && frame.best_effort_timestamp != AV_NOPTS_VALUE &&
               double(frame.best_effort_timestamp) * av_q2d(inputBase_) < skipBefore_;
    }
    // Decodes the packet (nullptr: the end) and hands each frame from the restart time on to use; false when
    // the decoder refused the packet (a damaged one is skipped).
    template <typename Use>
    bool decode(const AVPacket* packet, Use&& use) {
        const int status = avcodec_send_packet(decoder_.get(), packet);
        if (status < 0 && status != AVERROR_EOF && packet) return false;
        Frame frame = makeFrame();
        while (avcodec_receive_frame(decoder_.get(), frame.get()) >= 0) {
            if (!early(*frame)) use(frame.get());
            av_frame_unref(frame.get());
        }
        return true;
    }
    // Receives every packet the encoder has ready; out is told each.
    template <typename Out>
    void drain(Out&& out) {
        Packet packet = makePacket();
        for (;;) {
            const int status = avcodec_receive_packet(encoder_.get(), packet.get());
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
            checkCall(status, "encoding");
            out(packet.get());
            av_packet_unref(packet.get());
        }
    }
    AVRational inputBase_;
    CodecContext decoder_;
    CodecContext encoder_;
    double skipBefore_ = 0;
};

// Receives the output packets of a transcoder (each in the encoder's time base).
using PacketOut = std::function<void(AVPacket*)>;

// A transcoder of the video stream to H.264; frameRate as the library guesses it (25 when unknown), threads
// for the decoder and the encoder (0: as many as the cores).
std::unique_ptr<Transcoder> makeVideoTranscoder(const AVStream& stream, AVRational frameRate, int threads,
                                                PacketOut out);
// A transcoder of an audio stream to AAC stereo.
std::unique_ptr<Transcoder> makeAudioTranscoder(const AVStream& stream, PacketOut out);

}  // namespace mivuno::media
