// The reading of a UPnP SOAP reply body: an action's response with its out-arguments by name, or a fault with
// its UPnP errorCode and errorDescription. Namespace prefixes are ignored (only local names count), so
// "s:Fault", "SOAP-ENV:Fault" and an unprefixed UPnPError read alike. No I/O here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mivuno::upnp {

enum class SoapReplyKind { response, fault, bad };

struct SoapFault {
    int code = 0;             // the UPnP errorCode; 0 when the fault carries none that is a number
    std::string description;  // errorDescription, else the SOAP faultstring, else empty
    friend bool operator==(const SoapFault&, const SoapFault&) = default;
};

struct SoapArgument {
    std::string name;  // local name of the out-argument element
    std::string
        value;  // its text with entity and character references read; markup in it written back as XML
};

struct SoapReply {
    SoapReplyKind kind = SoapReplyKind::bad;
    std::vector<SoapArgument> arguments;  // response only, in document order
    SoapFault fault;                      // fault only

    // The value of the first out-argument of that name, or nullptr.
    const std::string* argument(std::string_view name) const;
};

// A body is a response when the first element in the Envelope's Body is named ACTIONResponse (any
// ...Response when action is empty), a fault when it is Fault; anything else (no Envelope or Body, another
// element, markup that does not nest or ends early, an element name without a local part, a DOCTYPE, nesting
// deeper than 32, a body longer than the 64 KiB the HTTP reader keeps) is bad.
SoapReply parseSoapReply(std::string_view body, std::string_view action = {});

// "714 Illegal MIME-type" as a user reads it: the code and description, the code alone, or the description
// alone when there is no code; "SOAP fault" when the fault says nothing.
std::string faultText(const SoapFault& fault);

// The result of one control call read from its reply: the value on a response, the fault on a fault.
template <typename T>
struct ControlReply {
    SoapReplyKind kind = SoapReplyKind::bad;
    T value{};
    SoapFault fault;
    bool ok() const { return kind == SoapReplyKind::response; }
};

// What an action without out-arguments replies.
struct NoValue {};

}  // namespace mivuno::upnp
