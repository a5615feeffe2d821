// Recognising media by its first bytes, whatever the server says its type is.
#pragma once

#include <string_view>

namespace mivuno::check {

enum class SniffStatus { media, notMedia, needMore };

struct Sniff {
    SniffStatus status = SniffStatus::needMore;
    const char* kind = "";  // media: "mpeg-ts", "mp4", "matroska", "webm", "flv", "aac", "mp3" or "id3"
};

// The media kind the first bytes of a body show. whole is true when no more bytes come (the body ended or
// was capped); until then a beginning that may still become media is needMore. MPEG-TS needs its sync byte
// every 188 bytes three times over (once from the start for a body of fewer packets), found within the
// first 188 bytes; fMP4/MP4 a first box "ftyp", "styp", "moof", "moov" or "sidx"; Matroska/WebM the EBML
// magic; FLV its signature; ADTS AAC and MP3 a valid frame header (and the next frame's sync where it is in
// the bytes); ID3 a tag, and what follows it when the bytes reach that far.
Sniff sniffMedia(std::string_view bytes, bool whole);

}  // namespace mivuno::check
