// The push to a UPnP renderer: Stop, SetAVTransportURI with metadata built from the media, and Play, each
// reply judged, so that a refusal, an HTTP error, a closed connection and a silent renderer are told apart
// from a push the renderer took.
#pragma once

#include "cast/call_result.h"
#include "cast/device_connection.h"
#include "cast/didl_lite.h"
#include "cast/soap_reply.h"
#include "discovery/cast_device.h"
#include "platform/message_sink.h"
#include "platform/stop_signal.h"
#include "server/local_file_offer.h"

#include <string>
#include <string_view>

namespace mivuno::cast {

// How a push ended, in the one call result: done when the renderer took SetAVTransportURI and Play (whether
// it then plays is a later question); refused with the fault of the step that refused (code and text, and the
// fault itself); failed for an HTTP error without a fault, a closed connection or a request that could not be
// sent; noAnswer when it did not answer in time, no connection could be made in time, or the push was
// stopped. text says what happened (UTF-8), for a message.
struct PushResult : CallResult {
    SoapFault fault;        // refused: the fault of the step that refused
    bool connected = true;  // false: the first connection could not be made (nothing was sent or shown)
    bool shown = false;     // the failure was already shown through the message sink
};

// The offer of an address held in the ANSI code page (code page 936; a channel name from the list, an address
// typed in the window): both converted to UTF-8, the type from the address's extension, the title the
// address's last path segment when titleAnsi is empty.
MediaOffer ansiAddressOffer(std::string_view addressAnsi, std::string_view titleAnsi = {});

// The offer of a local file served by the media server: the served address, the file's name (UTF-8) as its
// title, its type from its extension (nothing known, video/*, for an extension the table does not hold), and
// the subtitle served with it, when there is one, with its type.
MediaOffer localFileMediaOffer(const server::Offer& offered, std::string_view fileNameUtf8);

// Makes the renderer play the offer. Reads ip, port, hostPort, the AVTransport control path and service type
// of the device (the SOAPAction and body name the type the device announced).
//
// Stop: any answer or fault will do (many renderers fault a Stop when idle); a renderer that closes without a
// byte ("0000") or stays silent ("-1") ends the push with a message (caption "失败"). SetAVTransportURI: a
// fault 714 (illegal MIME type) is retried once with the other protocolInfo type (video/* or the real one,
// whichever was not sent); a fault that stays ends the push, refused, with no Play sent. Play: a fault 701
// (transition not available, while the renderer is still loading) is retried up to 3 times within 2 s. A
// refusal is not shown here: the caller reports it in its own words. A socket that could not be made, a later
// request that could not be delivered (not sent, or the connection closed before a byte of its reply) and a
// device whose texts cannot stand in a request are shown ("Socket creation failed!", "send failed with
// error" / "URL") and marked shown.
//
// The next request goes on the same connection while the renderer keeps it open, else on a new one. A
// connect that does not succeed within 3 s, and a request whose sending and whole reply take more than 5 s,
// end the push (noAnswer), so a device that accepts and stays silent cannot hold the caller; so does a stop
// requested from another thread, at once.
PushResult castToUpnpRenderer(const discovery::CastDevice& device, const MediaOffer& offer,
                              platform::MessageSink& messages, const CastTimeouts& timeouts = {},
                              platform::StopSignal* stop = nullptr);

}  // namespace mivuno::cast
