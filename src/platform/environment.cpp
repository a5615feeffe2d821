/*
 * Reads variables through getenv, copying the value because a later change to the environment may
 * invalidate getenv's pointer.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace mivuno::platform {

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

bool environmentHas(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace mivuno::platform
