#include "server/http_answer.h"

namespace mivuno::server {
namespace {

constexpr std::string_view kETag = "ETag: 2F3482B6BC5CA53E25D4799AAA0C4297\r\n";

void appendNumber(std::string& out, std::int64_t value) {
    out += std::to_string(value);
}

void appendContentRange(std::string& out, const ResolvedRange& r) {
    out += "Content-Range: bytes ";
    appendNumber(out, r.first);
    out += '-';
    appendNumber(out, r.last);
    out += '/';
    appendNumber(out, r.size);
    out += "\r\n";
}

}  // namespace

std::string_view contentTypeFor(std::string_view fileName) {
    std::size_t dot = fileName.rfind('.');
    if (dot != std::string_view::npos && fileName.substr(dot) == ".flv") return "video/x-flv";
    return "application/octet-stream";
}

std::string dispositionFileName(std::string_view fileName) {
    std::string out;
    out.reserve(fileName.size());
    for (char c : fileName) {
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

std::string answerHeader(const ResolvedRange& range, std::string_view fileName) {
    if (range.answer == RangeAnswer::notSatisfiable) return std::string(kAnswerNotSatisfiable);
    std::string out;
    out.reserve(256 + fileName.size() * 2);
    out += range.answer == RangeAnswer::partial ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    out += "Content-Type: ";
    out += contentTypeFor(fileName);
    out += "\r\n";
    if (range.answer != RangeAnswer::whole) appendContentRange(out, range);
    out += "Content-Length: ";
    appendNumber(out, range.count());
    out += "\r\n";
    if (range.answer == RangeAnswer::partial) {
        out += "Content-Disposition: attachment; filename=\"";
        out += dispositionFileName(fileName);
        out += "\";\r\n";
    }
    out += kETag;
    out += "\r\n";
    return out;
}

}  // namespace mivuno::server
