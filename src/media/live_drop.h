// The drop rule of a live source that outran the reader of the continuous MPEG-TS: what it sends is dropped
// up to the next key frame that finds the buffer half empty, so the reader loses the rest of a group of
// pictures (and whole ones after it) and never gets a picture without what it refers to. The dropping begins
// a margin before the buffer's limit (a quarter of it, at most 1 MiB: the writer's queue and I/O buffer hold
// about that much).
#pragma once

#include <algorithm>
#include <cstddef>

namespace mivuno::media {

class LiveDrop {
  public:
    explicit LiveDrop(std::size_t limit)
        : limit_(limit), margin_(std::min<std::size_t>(1024 * 1024, limit / 4)) {}

    struct Verdict {
        bool drop = false;   // the packet is not written
        bool began = false;  // a run of dropped packets begins with it
    };
    // For each packet of the source: held, the bytes the buffer holds for the reader; key, a key frame of the
    // stream the output follows (the video, else the audio).
    Verdict next(std::size_t held, bool key);

  private:
    const std::size_t limit_;
    const std::size_t margin_;
    bool dropping_ = false;
};

}  // namespace mivuno::media
