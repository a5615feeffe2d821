#include "check/media_sniff.h"

#include <cstdint>

namespace mivuno::check {

namespace {

constexpr std::size_t kTsPacket = 188;
constexpr int kTsSyncs = 3;  // sync bytes in a row that make a stream MPEG-TS

enum class Match { yes, no, needMore };

std::uint8_t at(std::string_view b, std::size_t i) {
    return static_cast<std::uint8_t>(b[i]);
}

Match mpegTs(std::string_view b, bool whole) {
    bool anyPending = false;
    for (std::size_t start = 0; start < kTsPacket && start < b.size(); ++start) {
        if (at(b, start) != 0x47) continue;
        int seen = 0;
        bool broken = false;
        for (std::size_t i = start; i < b.size() && seen < kTsSyncs; i += kTsPacket, ++seen) {
            if (at(b, i) != 0x47) {
                broken = true;
                break;
            }
        }
        if (broken) continue;
        if (seen == kTsSyncs) return Match::yes;
        // Fewer packets than that: a body that ended after whole packets from its first byte still counts.
        if (whole) {
            if (start == 0 && b.size() >= kTsPacket) return Match::yes;
        } else {
            anyPending = true;
        }
    }
    if (!whole && b.size() < kTsPacket) anyPending = true;
    return anyPending ? Match::needMore : Match::no;
}

Match mp4(std::string_view b) {
    if (b.size() < 8) return Match::needMore;
    std::string_view type = b.substr(4, 4);
    std::uint32_t size = (std::uint32_t{at(b, 0)} << 24) | (std::uint32_t{at(b, 1)} << 16) |
                         (std::uint32_t{at(b, 2)} << 8) | at(b, 3);
    bool known = type == "ftyp" || type == "styp" || type == "moof" || type == "moov" || type == "sidx";
    return known && (size == 1 || size >= 8) ? Match::yes : Match::no;
}

// An ADTS header at i: sync 0xFFF, layer 0, a valid sampling index, a frame length of at least the header.
Match adtsAt(std::string_view b, std::size_t i, std::size_t* frameLength) {
    if (b.size() < i + 7) return Match::needMore;
    if (at(b, i) != 0xFF || (at(b, i + 1) & 0xF6) != 0xF0) return Match::no;
    if (((at(b, i + 2) >> 2) & 0x0F) >= 13) return Match::no;
    std::size_t length =
        (std::size_t{at(b, i + 3) & 0x03u} << 11) | (std::size_t{at(b, i + 4)} << 3) | (at(b, i + 5) >> 5);
    if (length < 7) return Match::no;
    *frameLength = length;
    return Match::yes;
}

Match adts(std::string_view b, std::size_t i, bool whole) {
    std::size_t length = 0;
    Match first = adtsAt(b, i, &length);
    if (first != Match::yes) return first;
    if (b.size() < i + length + 2) return whole ? Match::yes : Match::needMore;
    return at(b, i + length) == 0xFF && (at(b, i + length + 1) & 0xF6) == 0xF0 ? Match::yes : Match::no;
}

// An MPEG audio frame header (MP3 and its layers) at i: sync 0xFFE, a version, a layer, a bit rate and a
// sampling rate that exist.
Match mp3At(std::string_view b, std::size_t i) {
    if (b.size() < i + 4) return Match::needMore;
    if (at(b, i) != 0xFF || (at(b, i + 1) & 0xE0) != 0xE0) return Match::no;
    unsigned version = (at(b, i + 1) >> 3) & 3, layer = (at(b, i + 1) >> 1) & 3;
    unsigned bitrate = at(b, i + 2) >> 4, rate = (at(b, i + 2) >> 2) & 3;
    if (version == 1 || layer == 0 || bitrate == 0 || bitrate == 15 || rate == 3) return Match::no;
    return Match::yes;
}

Sniff found(const char* kind) {
    return {SniffStatus::media, kind};
}

}  // namespace

Sniff sniffMedia(std::string_view b, bool whole) {
    const Sniff pending{SniffStatus::needMore, ""};
    const Sniff none{SniffStatus::notMedia, ""};
    if (b.empty()) return whole ? none : pending;
    bool morePossible = false;
    auto consider = [&](Match m) {
        if (m == Match::needMore) morePossible = true;
        return m == Match::yes;
    };
    auto prefix = [&](std::string_view magic) {
        if (b.size() >= magic.size()) return b.substr(0, magic.size()) == magic ? Match::yes : Match::no;
        return magic.substr(0, b.size()) == b ? Match::needMore : Match::no;
    };

    if (consider(prefix("\x1A\x45\xDF\xA3"))) {
        // The EBML header names its document type near the start (within its first 64 bytes): "webm" or
        // "matroska", whichever comes first. Until one of them or those 64 bytes are there, the body is not
        // yet decided: its first piece may end before the name.
        const std::string_view head = b.substr(0, 64);
        const std::size_t webm = head.find("webm"), matroska = head.find("matroska");
        if (webm == std::string_view::npos && matroska == std::string_view::npos && !whole && b.size() < 64)
            return pending;
        return found(webm < matroska ? "webm" : "matroska");
    }
    if (consider(prefix(std::string_view("FLV\x01", 4)))) return found("flv");
    if (consider(prefix("ID3"))) {
        // A tag: ten bytes of header, its size in four 7-bit bytes; then the audio it leads.
        if (b.size() < 10) {
            if (!whole) return pending;
            return found("id3");
        }
        std::size_t size = (std::size_t{at(b, 6) & 0x7Fu} << 21) | (std::size_t{at(b, 7) & 0x7Fu} << 14) |
                           (std::size_t{at(b, 8) & 0x7Fu} << 7) | (at(b, 9) & 0x7Fu);
        std::size_t audio = 10 + size;
        std::size_t ignored = 0;
        Match aac = adtsAt(b, audio, &ignored);
        if (aac == Match::yes) return found("aac");
        Match mp3 = mp3At(b, audio);
        if (mp3 == Match::yes) return found("mp3");
        if (!whole && (aac == Match::needMore || mp3 == Match::needMore)) return pending;
        return found("id3");
    }
    if (consider(mp4(b))) return found("mp4");
    if (consider(mpegTs(b, whole))) return found("mpeg-ts");
    if (consider(adts(b, 0, whole))) return found("aac");
    if (consider(mp3At(b, 0))) return found("mp3");
    return morePossible && !whole ? pending : none;
}

}  // namespace mivuno::check
