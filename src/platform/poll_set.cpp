/*
 * Keeps a list of pollfd entries that is filled, waited on and then asked about by index. add
 * hands out positions, wait lets the poll fill in revents, and the queries read them, so an index
 * holds only until the next clear.
 */
#include "platform/poll_set.h"

#include "platform/deadline.h"

#include <poll.h>
#include <vector>

namespace mivuno::platform {

struct PollSet::Fds {
    std::vector<pollfd> list;
};

PollSet::PollSet() : fds_(std::make_unique<Fds>()) {}

PollSet::~PollSet() = default;

void PollSet::clear() {
    fds_->list.clear();
}

std::size_t PollSet::add(const Socket& socket, bool read, bool write) {
    short events = 0;
    if (read) events |= POLLIN;
    if (write) events |= POLLOUT;
    fds_->list.push_back(pollfd{socket.fd(), events, 0});
    return fds_->list.size() - 1;
}

std::size_t PollSet::size() const {
    return fds_->list.size();
}

PollSet::WaitStatus PollSet::wait(int timeoutMs) {
    const int rc = pollWithin(fds_->list.data(), fds_->list.size(), timeoutMs);
    if (rc < 0) return WaitStatus::error;
    return rc == 0 ? WaitStatus::timeout : WaitStatus::ready;
}

// poll reports POLLHUP, POLLERR and POLLNVAL even when events did not ask for them, so an entry
// added for writing only can be readable here too.
bool PollSet::readable(std::size_t index) const {
    return (fds_->list[index].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool PollSet::writable(std::size_t index) const {
    return (fds_->list[index].revents & (POLLOUT | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool PollSet::failed(std::size_t index) const {
    return (fds_->list[index].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace mivuno::platform
