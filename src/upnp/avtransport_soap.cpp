/*
 * Scans bytes as unsigned, so UTF-8 bytes from 0x80 up pass, as does empty text.
 */
#include "upnp/avtransport_soap.h"

namespace mivuno::upnp {

bool isSafeRequestField(std::string_view text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return false;
    }
    return true;
}

}  // namespace mivuno::upnp
