/*
 * Checks a text byte by byte, as unsigned values so that UTF-8 bytes pass.
 */
#include "cast/avtransport_soap.h"

namespace mivuno::cast {

bool isSafeRequestField(std::string_view text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return false;
    }
    return true;
}

}  // namespace mivuno::cast
