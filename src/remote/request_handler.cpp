/*
 * Turns one request into one answer. handle runs the gates in a fixed order, rate, then token,
 * then the origin of a POST, and the first that fails ends the request before route is reached.
 * route picks by method and exact path, and its helpers read the query or body, ask the backend
 * and wrap the result as JSON. Names of media files pass through folder_ both when listed and when
 * pushed.
 */
#include "remote/request_handler.h"

#include "remote/access.h"
#include "remote/api_json.h"
#include "remote/page_files.h"

#include "http/header_text.h"

#include <utility>

namespace mivuno::remote {
namespace {

Answer jsonAnswer(int status, std::string body) {
    Answer out;
    out.status = status;
    out.contentType = "application/json; charset=utf-8";
    out.body = std::move(body);
    return out;
}

// The page may load its own files and talk to its own server, and nothing else.
constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// The fallback serves both for a missing parameter and for one that parseDecimal gives no value
// for, so a malformed number is not answered with an error.
std::size_t sizeParameter(const Request& request, std::string_view name, std::size_t fallback) {
    const std::optional<std::string> text = queryValue(request.query, name);
    if (!text) return fallback;
    const std::optional<std::uint64_t> value = http::parseDecimal(*text);
    return value ? static_cast<std::size_t>(*value) : fallback;
}

}  // namespace

// folder_ and rate_ read options_, not the moved-from parameter. Members are initialised in the
// order the class declares them, so options_ must stay declared before both.
RequestHandler::RequestHandler(Backend& backend, HandlerOptions options)
    : backend_(backend),
      options_(std::move(options)),
      folder_(options_.mediaFolder),
      rate_(options_.ratePerSecond, options_.rateBurst) {}

Answer RequestHandler::handle(const Request& request, const Peer& peer, RateLimit::Clock::time_point now) {
    // Taken before the token is looked at, so requests with a wrong token use up their address's
    // allowance too.
    if (!rate_.take(peer.ip, now)) {
        Answer out = statusAnswer(429);
        out.headers.emplace_back("Retry-After", "1");
        return out;
    }
    const std::optional<std::string> queryToken = queryValue(request.query, "t");
    const TokenCheck token = checkToken(options_.token, queryToken, request.header("Cookie"));
    if (token == TokenCheck::refused) return statusAnswer(403);
    if (request.method == "POST" && !originAllowed(request.header("Origin"), peer.ownOrigin))
        return statusAnswer(403);
    Answer out = route(request);
    // A token that came in the query is handed back as a cookie, so later requests can pass
    // without it in their address. This is added to whatever route answered, a 404 included; the
    // early returns above carry no cookie.
    if (token == TokenCheck::byQuery) out.headers.emplace_back("Set-Cookie", tokenCookie(options_.token));
    return out;
}

Answer RequestHandler::route(const Request& request) {
    const std::string& path = request.path;
    const bool get = request.method == "GET";
    if (request.method == "POST") {
        if (path == "/api/push") return push(request);
        if (path == "/api/control") return control(request);
    }
    if (get) {
        if (path == "/api/devices") return jsonAnswer(200, devicesJson(backend_.devices()));
        if (path == "/api/channels") return channels(request);
        if (path == "/api/files") return files();
        if (path == "/api/state") return jsonAnswer(200, stateJson(backend_.state()));
        if (path == "/api/events") {
            Answer out;
            out.contentType = "text/event-stream; charset=utf-8";
            out.eventStream = true;
            return out;
        }
        // "/" must be in pageFile too, but its body is built per language instead of taken from
        // the file's bytes, and it alone gets the policy header.
        if (const PageFile* file = pageFile(path)) {
            Answer out;
            out.contentType = std::string(file->contentType);
            if (path == "/") {
                const std::optional<std::string_view> accept = request.header("Accept-Language");
                out.body = pageHtml(pageLanguage(accept.value_or(""), accept.has_value()));
                out.headers.emplace_back("Content-Security-Policy", kPagePolicy);
            } else {
                out.body = std::string(file->bytes);
            }
            return out;
        }
    }
    // Reached when no route matched. Everything under "/api/" counts as known, so GET /api/push
    // gives 405, as does POST on a page file, while POST /other gives 404 unless it is a page
    // file.
    const bool known = path.rfind("/api/", 0) == 0 || pageFile(path) != nullptr;
    return statusAnswer(known ? 405 : 404);
}

Answer RequestHandler::channels(const Request& request) {
    ChannelQuery query;
    query.text = queryValue(request.query, "q").value_or("");
    query.group = queryValue(request.query, "group").value_or("");
    query.offset = sizeParameter(request, "offset", 0);
    // The query's own initial limit is the fallback, so that default is kept in ChannelQuery
    // alone.
    query.limit = sizeParameter(request, "limit", query.limit);
    return jsonAnswer(200, channelsJson(backend_.channels(), query));
}

Answer RequestHandler::files() {
    std::vector<std::string> inside;
    // Without a valid folder the list is empty and the status still 200.
    if (folder_.valid()) {
        for (std::string& name : backend_.mediaFiles())
            if (folder_.resolve(name).resolution == Resolution::inside) inside.push_back(std::move(name));
    }
    return jsonAnswer(200, filesJson(inside));
}

Answer RequestHandler::push(const Request& request) {
    std::optional<PushBody> body = parsePushBody(request.body);
    if (!body) return jsonAnswer(400, errorJson("bad push"));
    if (body->target.kind == PushTarget::Kind::file) {
        const ResolvedFile file = folder_.resolve(body->target.file);
        if (file.resolution == Resolution::outside)
            return jsonAnswer(403, errorJson("outside the media folder"));
        if (file.resolution == Resolution::missing) return jsonAnswer(404, errorJson("no such file"));
        // The backend gets the resolved path that was just checked, not the text the client sent.
        body->target.file = file.path;
    }
    // The status is 200 whatever the backend reports; the outcome travels in the body.
    return jsonAnswer(200, outcomeJson(backend_.push(body->device, body->target)));
}

Answer RequestHandler::control(const Request& request) {
    const std::optional<ControlBody> body = parseControlBody(request.body);
    if (!body) return jsonAnswer(400, errorJson("bad command"));
    return jsonAnswer(200, outcomeJson(backend_.control(body->device, body->control)));
}

}  // namespace mivuno::remote
