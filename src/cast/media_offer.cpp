#include "cast/media_offer.h"

#include "platform/text.h"

namespace mivuno::cast {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%E4%B8%AD" to its bytes; nullopt when a "%" is not followed by two hex digits.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

}  // namespace

std::string addressTitle(std::string_view address) {
    std::string_view path = server::addressPath(address);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    const std::string_view segment = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (segment.empty()) return std::string(address);
    const std::optional<std::string> decoded = percentDecoded(segment);
    if (decoded && platform::isUtf8(*decoded) && !decoded->empty()) return *decoded;
    return std::string(segment);
}

MediaOffer addressOffer(std::string_view address, std::string_view titleUtf8) {
    MediaOffer offer;
    offer.address = address;
    offer.title = titleUtf8.empty() ? addressTitle(address) : std::string(titleUtf8);
    offer.type = server::mediaTypeOfAddress(address);
    return offer;
}

MediaOffer ansiAddressOffer(std::string_view addressAnsi, std::string_view titleAnsi) {
    return addressOffer(platform::ansiToUtf8(addressAnsi), platform::ansiToUtf8(titleAnsi));
}

MediaOffer localFileMediaOffer(const server::Offer& offered, std::string_view fileNameUtf8) {
    MediaOffer offer;
    offer.address = offered.address;
    offer.title = std::string(fileNameUtf8);
    const server::MediaType type = server::mediaTypeOfFile(fileNameUtf8);
    if (type.mediaClass != server::MediaClass::other) offer.type = type;
    if (!offered.subtitleAddress.empty()) {
        // The offer serves only .srt and .vtt files, so the address's extension tells the type.
        const std::optional<server::MediaType> subtitle = server::mediaTypeOfAddress(offered.subtitleAddress);
        if (subtitle && subtitle->mediaClass == server::MediaClass::subtitle)
            offer.subtitle = SubtitleOffer{offered.subtitleAddress, *subtitle};
    }
    return offer;
}

}  // namespace mivuno::cast
