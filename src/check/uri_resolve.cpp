/*
 * Resolves a URI reference against a base in the manner of RFC 3986: both are split into parts,
 * each part of the target is taken from one or the other, the path is freed of dot segments, and
 * the parts are joined again. The parts are views into the two arguments, which must therefore
 * outlive the work; only the path is built as a string of its own.
 */
#include "check/uri_resolve.h"

#include <cctype>

namespace mivuno::check {

namespace {

// The five parts of a URI reference (RFC 3986, appendix B); a part that is absent is not "defined".
struct UriParts {
    std::string_view scheme, authority, path, query, fragment;
    bool hasScheme = false, hasAuthority = false, hasQuery = false, hasFragment = false;
};

UriParts splitUri(std::string_view s) {
    UriParts u;
    std::size_t colon = s.find(':');
    // A colon counts as the end of a scheme only before the first slash, question mark or hash, so
    // "a/b:c" is all path. When none of those occurs, find_first_of gives npos, the largest value,
    // and the test still holds.
    if (colon != std::string_view::npos && colon > 0 && colon < s.find_first_of("/?#") &&
        std::isalpha(static_cast<unsigned char>(s[0]))) {
        bool schemeChars = true;
        for (char c : s.substr(0, colon))
            schemeChars = schemeChars &&
                          (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
        if (schemeChars) {
            u.hasScheme = true;
            u.scheme = s.substr(0, colon);
            s.remove_prefix(colon + 1);
        }
    }
    if (s.substr(0, 2) == "//") {
        s.remove_prefix(2);
        std::size_t end = s.find_first_of("/?#");
        u.hasAuthority = true;
        u.authority = s.substr(0, end);
        s = end == std::string_view::npos ? std::string_view() : s.substr(end);
    }
    // The fragment has to come off before the query, since a question mark after the hash belongs
    // to the fragment: "a#b?c" has the fragment "b?c" and no query.
    if (std::size_t hash = s.find('#'); hash != std::string_view::npos) {
        u.hasFragment = true;
        u.fragment = s.substr(hash + 1);
        s = s.substr(0, hash);
    }
    if (std::size_t q = s.find('?'); q != std::string_view::npos) {
        u.hasQuery = true;
        u.query = s.substr(q + 1);
        s = s.substr(0, q);
    }
    u.path = s;
    return u;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Cuts from the last slash on, the slash included: "/a/b" becomes "/a". Without a slash,
// everything goes.
void dropLastSegment(std::string& out) {
    std::size_t slash = out.rfind('/');
    out.erase(slash == std::string::npos ? 0 : slash);
}

}  // namespace

// Takes the input from the front and moves finished segments to out, each with its leading slash.
// For "/a/b/../c", out grows to "/a/b", falls back to "/a" at the "/../", and ends as "/a/c".
std::string removeDotSegments(std::string_view in) {
    std::string out;
    while (!in.empty()) {
        if (in.substr(0, 3) == "../") {
            in.remove_prefix(3);
        } else if (in.substr(0, 2) == "./") {
            in.remove_prefix(2);
        } else if (in.substr(0, 3) == "/./") {
            // One slash stays in the input to lead the next segment: "/./x" becomes "/x".
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.substr(0, 4) == "/../") {
            in.remove_prefix(3);
            // With out already empty this does nothing, so a path cannot climb above its root:
            // "/../x" gives "/x".
            dropLastSegment(out);
        } else if (in == "/..") {
            in = "/";
            dropLastSegment(out);
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            // The search starts past the first character, so a leading slash stays with its
            // segment and every round consumes something, even for "//".
            std::size_t next = in.find('/', 1);
            out.append(in.substr(0, next));
            in = next == std::string_view::npos ? std::string_view() : in.substr(next);
        }
    }
    return out;
}

std::string resolveUri(std::string_view base, std::string_view ref) {
    while (!ref.empty() && isBlank(ref.front())) ref.remove_prefix(1);
    while (!ref.empty() && isBlank(ref.back())) ref.remove_suffix(1);
    UriParts b = splitUri(base), r = splitUri(ref);
    UriParts t;
    std::string path;
    if (r.hasScheme) {
        // A reference with its own scheme takes nothing from the base; the copy brings its
        // authority, query and fragment along.
        t = r;
        path = removeDotSegments(r.path);
    } else {
        t.hasScheme = b.hasScheme;
        t.scheme = b.scheme;
        if (r.hasAuthority) {
            t.hasAuthority = true;
            t.authority = r.authority;
            path = removeDotSegments(r.path);
            t.hasQuery = r.hasQuery;
            t.query = r.query;
        } else {
            t.hasAuthority = b.hasAuthority;
            t.authority = b.authority;
            if (r.path.empty()) {
                path = std::string(b.path);
                t.hasQuery = r.hasQuery || b.hasQuery;
                t.query = r.hasQuery ? r.query : b.query;
            } else {
                if (r.path.front() == '/') {
                    path = removeDotSegments(r.path);
                } else {
                    std::string merged;
                    if (b.hasAuthority && b.path.empty()) {
                        merged = "/";
                    } else {
                        // The reference replaces what follows the base's last slash:
                        // "/live/x.m3u8" with "../k" merges to "/live/../k", which becomes "/k".
                        std::size_t slash = b.path.rfind('/');
                        if (slash != std::string_view::npos)
                            merged = std::string(b.path.substr(0, slash + 1));
                    }
                    merged.append(r.path);
                    path = removeDotSegments(merged);
                }
                t.hasQuery = r.hasQuery;
                t.query = r.query;
            }
        }
        // The base's fragment is never carried over, even when its path and query are.
        t.hasFragment = r.hasFragment;
        t.fragment = r.fragment;
    }
    std::string out;
    // The flags decide on the delimiters, not whether a part is empty, so a reference ending in a
    // bare "?" keeps it.
    if (t.hasScheme) out.append(t.scheme).append(":");
    if (t.hasAuthority) out.append("//").append(t.authority);
    out.append(path);
    if (t.hasQuery) out.append("?").append(t.query);
    if (t.hasFragment) out.append("#").append(t.fragment);
    return out;
}

}  // namespace mivuno::check
