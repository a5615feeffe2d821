// The push to a UPnP renderer: Stop, SetAVTransportURI with metadata built from the media, and Play, each
// reply judged, so that a refusal, an HTTP error, a closed connection and a silent renderer are told apart
// from a push the renderer took.
#pragma once

#include "cast/device_connection.h"
#include "cast/media_offer.h"
#include "cast/push_result.h"
#include "discovery/cast_device.h"
#include "platform/message_sink.h"
#include "platform/stop_signal.h"
#include "upnp/didl_lite.h"
#include "upnp/soap_reply.h"

#include <string>
#include <string_view>

namespace mivuno::upnp {

using cast::CastTimeouts;
using cast::PushResult;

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
PushResult pushToRenderer(const discovery::CastDevice& device, const cast::MediaOffer& offer,
                          platform::MessageSink& messages, const CastTimeouts& timeouts = {},
                          platform::StopSignal* stop = nullptr);

}  // namespace mivuno::upnp
