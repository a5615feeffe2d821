/*
 * Decides whether a request carries the expected token and whether a write's Origin is acceptable,
 * using only the texts passed in. checkToken tries the query's token, then the one cookieValue
 * finds in the Cookie header, and compares both through tokensEqual. No state is kept, and the
 * view cookieValue returns points into the caller's header, so it must not outlive it.
 */
#include "remote/access.h"

#include "http/header_text.h"

#include <cstddef>

namespace mivuno::remote {

bool tokensEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    // Read through a volatile so that the compiler cannot end the loop at the first difference.
    volatile unsigned char result = difference;
    return result == 0;
}

std::optional<std::string_view> cookieValue(std::string_view cookieHeader, std::string_view name) {
    while (!cookieHeader.empty()) {
        const std::size_t semicolon = cookieHeader.find(';');
        const std::string_view pair = http::trimBlanks(cookieHeader.substr(0, semicolon));
        // Without a further ';' the whole rest is removed, which ends the loop; npos + 1 would
        // wrap to 0 and remove nothing.
        cookieHeader.remove_prefix(semicolon == std::string_view::npos ? cookieHeader.size() : semicolon + 1);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name)
            return pair.substr(equals + 1);
    }
    return std::nullopt;
}

std::string tokenCookie(std::string_view token) {
    return std::string(kCookieName) + "=" + std::string(token) + "; HttpOnly; SameSite=Strict; Path=/";
}

TokenCheck checkToken(std::string_view token, std::optional<std::string_view> queryToken,
                      std::optional<std::string_view> cookieHeader) {
    // An empty expected token would equal an empty query value or cookie, so it is refused before
    // any comparison.
    if (token.empty()) return TokenCheck::refused;
    if (queryToken && tokensEqual(*queryToken, token)) return TokenCheck::byQuery;
    if (cookieHeader) {
        const std::optional<std::string_view> value = cookieValue(*cookieHeader, kCookieName);
        if (value && tokensEqual(*value, token)) return TokenCheck::byCookie;
    }
    return TokenCheck::refused;
}

bool originAllowed(std::optional<std::string_view> origin, std::string_view ownOrigin) {
    return !origin || *origin == ownOrigin;
}

}  // namespace mivuno::remote
