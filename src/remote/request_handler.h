// What the remote server answers to one complete request, before any byte goes out: the rate limit, the token
// (query, then cookie), the origin of a write, and the routes of the page and its API over the backend. The
// connection threads call it; the tests call it directly with the times they choose.
#pragma once

#include "remote/backend.h"
#include "remote/media_folder.h"
#include "remote/rate_limit.h"
#include "remote/remote_answer.h"
#include "remote/remote_request.h"

#include <string>

namespace mivuno::remote {

struct HandlerOptions {
    std::string token;        // every request must carry it
    std::string mediaFolder;  // the files pushed by name must resolve inside it; empty: no files
    double ratePerSecond = 20;
    double rateBurst = 20;
};

// The client a request came from, as the connection knows it.
struct Peer {
    std::string ip;         // the peer's address: what the rate limit counts by
    std::string ownOrigin;  // "http://IP:PORT" of the address the peer connected to
};

class RequestHandler {
  public:
    RequestHandler(Backend& backend, HandlerOptions options);

    // The answer to request. An answer with eventStream set is the head of the event stream: the caller sends
    // it and then the state events. Safe from any thread.
    Answer handle(const Request& request, const Peer& peer, RateLimit::Clock::time_point now);

    Backend& backend() { return backend_; }

  private:
    Answer route(const Request& request);
    Answer push(const Request& request);
    Answer control(const Request& request);
    Answer channels(const Request& request);
    // The backend's media files that lie inside the folder.
    Answer files();

    Backend& backend_;
    HandlerOptions options_;
    MediaFolder folder_;
    RateLimit rate_;
};

}  // namespace mivuno::remote
