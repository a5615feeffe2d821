// Who may use the remote page: the token (in the address's query once, then in a cookie), compared in
// constant time, and the origin of a write. Pure functions over the request's texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mivuno::remote {

inline constexpr std::string_view kCookieName = "mivuno_remote";

// True when a and b are the same bytes. The time taken depends on their lengths only, never on where they
// differ, so that an attacker cannot find the token a byte at a time.
bool tokensEqual(std::string_view a, std::string_view b);

// The value of the cookie called name in a Cookie header ("a=1; mivuno_remote=abc"); nullopt when absent.
std::optional<std::string_view> cookieValue(std::string_view cookieHeader, std::string_view name);

// The Set-Cookie value that hands the token to the browser.
std::string tokenCookie(std::string_view token);

enum class TokenCheck {
    refused,   // neither the query nor the cookie carries the token
    byCookie,  // the cookie carries it
    byQuery,   // the query's t= carries it: the answer sets the cookie
};

// The query's t= is looked at first, then the cookie.
TokenCheck checkToken(std::string_view token, std::optional<std::string_view> queryToken,
                      std::optional<std::string_view> cookieHeader);

// Whether a write may go on: true without an Origin header (not a browser's cross-site request), or when it
// is exactly the server's own origin ("http://IP:PORT").
bool originAllowed(std::optional<std::string_view> origin, std::string_view ownOrigin);

}  // namespace mivuno::remote
