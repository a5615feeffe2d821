// The bounds of what one source may make the libraries fetch while it is opened and read, whatever its
// playlists hold: every request the libraries make goes through the guard's io_open, which counts it, and
// every byte they read of it passes the guard, which measures a playlist's text and counts the variants a
// master lists. A bound that is passed ends the source at once: what lies past it is never handed to the
// libraries, every later request is refused and the interrupt ends every blocking call, so a hostile
// playlist costs at most these bounds and the deadline. Time itself is bounded by the deadline of the
// interrupt (the probe's 10 s, the pipeline's silence limit): the bounds below keep the work between two of
// its checks small.
#pragma once

#include "media/av_handles.h"
#include "media/source_failure.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace mivuno::media {

// Variants and renditions one master playlist may list (#EXT-X-STREAM-INF and #EXT-X-MEDIA lines). The
// libraries keep about 10 KiB for each and fetch each one's playlist at the open; a real master lists a few
// dozen at most (the resolutions, bit rates and codecs a service offers, and its audio languages).
inline constexpr int kMaxVariants = 64;
// Master playlists fetched for one source: a master that names masters is followed this deep, one more is a
// playlist loop (the channel check's bound too).
inline constexpr int kMaxMasterPlaylists = 4;
// Bytes of one playlist's text: about 30 000 entries of 140 bytes, 16 hours of 2-second segments. The
// libraries keep about ten times the text in memory for a playlist of short entries (40 MiB at this bound).
inline constexpr std::size_t kMaxPlaylistBytes = std::size_t{4} << 20;
// Bytes of playlist text fetched before the next packet of media: the open fetches every variant's playlist
// at once (16 variants of 1 MiB each; 160 MiB in memory at most).
inline constexpr std::size_t kMaxPlaylistBytesBeforeMedia = std::size_t{16} << 20;
// Requests (playlists, segments, keys, init sections) made before the next packet of media: the open of a
// master of kMaxVariants variants asks each for its playlist, its first segment, a key and an init section.
// A playlist of segments that all fail asks for one after the other without end.
inline constexpr int kMaxRequests = 4 * kMaxVariants;

class FetchGuard {
  public:
    FetchGuard();
    ~FetchGuard();  // forgets every body it watched
    FetchGuard(const FetchGuard&) = delete;
    FetchGuard& operator=(const FetchGuard&) = delete;

    // Puts the guard between the context (and every context the library nests in it) and its I/O, before the
    // context is opened; the guard outlives the context.
    void install(AVFormatContext& context);
    // The bound passed (tooManyVariants, playlistTooLarge, tooManyRequests, playlistLoop); none while
    // within them all. Read from the interrupt, on any thread.
    FailureKind exceeded() const { return exceeded_.load(); }
    // A packet of media has arrived: the budgets kept before media begin again.
    void mediaArrived() {
        requests_ = 0;
        playlistBytes_ = 0;
    }

    struct Body;  // one response the libraries read (fetch_guard.cpp)

  private:
    static int open(AVFormatContext* context, AVIOContext** io, const char* url, int flags,
                    AVDictionary** options);
    static int close(AVFormatContext* context, AVIOContext* io);
    static int read(void* opaque, std::uint8_t* data, int size);
    // The part of the bytes just read that the libraries may have (all of it while within the bounds).
    int take(Body& body, const std::uint8_t* data, int size);
    void exceed(FailureKind kind);

    int (*defaultOpen_)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) = nullptr;
    int (*defaultClose_)(AVFormatContext*, AVIOContext*) = nullptr;
    std::vector<std::unique_ptr<Body>> bodies_;  // every response opened, until it is closed
    std::atomic<FailureKind> exceeded_{FailureKind::none};
    int requests_ = 0;
    std::size_t playlistBytes_ = 0;
    int masters_ = 0;
};

}  // namespace mivuno::media
