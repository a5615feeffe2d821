/*
 * Builds the text of HTTP answers for media files: status line, headers and the blank line that
 * ends them. answerHeader() takes a range that is already resolved and picks 416, 206 or 200 from
 * it, while entityTag() and ifRangeMatches() make and compare the tags that tell whether a file is
 * unchanged. The functions keep no state, and bodies are not sent from here.
 */
#include "server/http_answer.h"

#include "server/media_types.h"

namespace mivuno::server {
namespace {

void appendNumber(std::string& out, std::int64_t value) {
    out += std::to_string(value);
}

void appendHex(std::string& out, std::uint64_t value) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Sixteen digits hold any 64-bit value. They come out lowest first and are appended in
    // reverse: 26 yields 'a', then '1', and is written "1a". The do-while makes zero come out as
    // "0".
    char digits[16];
    int n = 0;
    do {
        digits[n++] = kHex[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (n > 0) out += digits[--n];
}

void appendHeader(std::string& out, std::string_view name, std::string_view value) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
}

std::string_view versionText(HttpVersion version) {
    return version == HttpVersion::http10 ? "HTTP/1.0 " : "HTTP/1.1 ";
}

}  // namespace

std::string notFoundAnswer(HttpVersion version) {
    std::string out(versionText(version));
    out += "404 Not Found\r\n\r\n";
    return out;
}

std::string dispositionFileName(std::string_view fileName) {
    std::string out;
    out.reserve(fileName.size());
    for (char c : fileName) {
        // Without the cast, UTF-8 bytes would be negative where char is signed and count as
        // control characters. Real control characters become '_', so a line break in a name cannot
        // end the header line.
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            out += '_';
        } else {
            out += c;
        }
    }
    return out;
}

// Changing any of the four values changes the tag. Negative numbers are written as their unsigned
// 64-bit pattern.
std::string entityTag(std::uint64_t device, std::uint64_t inode, std::int64_t size, std::int64_t modifiedNs) {
    std::string out = "\"";
    appendHex(out, device);
    out += '-';
    appendHex(out, inode);
    out += '-';
    appendHex(out, static_cast<std::uint64_t>(size));
    out += '-';
    appendHex(out, static_cast<std::uint64_t>(modifiedNs));
    out += '"';
    return out;
}

bool ifRangeMatches(std::string_view ifRangeValue, std::string_view tag) {
    // Compares the whole text, quotes included, so a date or a weak "W/" tag does not match.
    return !tag.empty() && ifRangeValue == tag;
}

std::string answerHeader(const ResolvedRange& range, HttpVersion version, const MediaDescription& media) {
    std::string out(versionText(version));
    // The name counts twice because escaping can double each character.
    out.reserve(512 + media.fileName.size() * 2 + media.captionAddress.size());
    if (range.answer == RangeAnswer::notSatisfiable) {
        // No body: the size of the file tells the client which ranges there are.
        out += "416 Requested Range Not Satisfiable\r\nContent-Range: bytes */";
        appendNumber(out, range.size);
        out += "\r\nContent-Length: 0\r\nAccept-Ranges: bytes\r\n\r\n";
        return out;
    }
    out += range.answer == RangeAnswer::partial ? "206 Partial Content\r\n" : "200 OK\r\n";
    appendHeader(out, "Content-Type", media.contentType);
    if (range.answer != RangeAnswer::whole) {
        out += "Content-Range: bytes ";
        appendNumber(out, range.first);
        out += '-';
        appendNumber(out, range.last);
        out += '/';
        appendNumber(out, range.size);
        out += "\r\n";
    }
    out += "Content-Length: ";
    appendNumber(out, range.count());
    out += "\r\n";
    if (range.answer == RangeAnswer::partial) {
        out += "Content-Disposition: attachment; filename=\"";
        out += dispositionFileName(media.fileName);
        out += "\";\r\n";
    }
    appendHeader(out, "Accept-Ranges", "bytes");
    appendHeader(out, "ETag", media.entityTag);
    appendHeader(out, "transferMode.dlna.org", media.transferMode);
    appendHeader(out, "contentFeatures.dlna.org", kDlnaContentFeatures);
    if (!media.captionAddress.empty()) appendHeader(out, "CaptionInfo.sec", media.captionAddress);
    if (media.anyOrigin) appendHeader(out, "Access-Control-Allow-Origin", "*");
    out += "\r\n";
    return out;
}

}  // namespace mivuno::server
