#include "platform/random_bytes.h"

#include <sys/random.h>
#include <cerrno>

namespace mivuno::platform {

std::optional<std::string> randomBytes(std::size_t count) {
    std::string out(count, '\0');
    std::size_t got = 0;
    // A call may return fewer bytes than asked (past 256 bytes, or after a signal); the rest is asked again.
    while (got < count) {
        const ssize_t n = ::getrandom(out.data() + got, count - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        got += static_cast<std::size_t>(n);
    }
    return out;
}

}  // namespace mivuno::platform
