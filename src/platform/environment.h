// The process environment, read in one place: a variable's value, or nothing when it is not set.
#pragma once

#include <optional>
#include <string>

namespace mivuno::platform {

// The value of the environment variable name; nullopt when it is not set (an empty value is a value).
std::optional<std::string> environmentValue(const char* name);

// True when the variable is set to a non-empty value.
bool environmentHas(const char* name);

}  // namespace mivuno::platform
