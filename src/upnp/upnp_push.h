// The push to a UPnP renderer: Stop, SetAVTransportURI with metadata built from the media, and Play, each
// reply judged, so that a refusal, an HTTP error, a closed connection and a silent renderer are told apart
// from a push the renderer took.
#pragma once

#include "cast/device_connection.h"
#include "cast/media_offer.h"
#include "cast/push_result.h"
#include "discovery/cast_device.h"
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
// byte or stays silent ends the push (closedAtStop, silentAtStop). SetAVTransportURI and Play: the device
// habits (cast/device_habits.h) say which faults are tried again and how (705 after a Stop, 714 with the
// other protocolInfo type, 701 on Play a few times); a fault that stays ends the push, refused (no Play after
// a refused SetAVTransportURI). A socket that could not be made, a later request that could not be delivered
// (not sent, or the connection closed before a byte of its reply) and a device whose texts cannot stand in a
// request end it with their failure kind (noSocket, notDelivered, unsafeDevice), which the caller tells the
// user in its own words, as it does a refusal.
//
// The next request goes on the same connection while the renderer keeps it open, else on a new one. A
// connect that does not succeed within 3 s, and a request whose sending and whole reply take more than 5 s,
// end the push (noAnswer), so a device that accepts and stays silent cannot hold the caller; so does a stop
// requested from another thread, at once.
PushResult pushToRenderer(const discovery::CastDevice& device, const cast::MediaOffer& offer,
                          const CastTimeouts& timeouts = {}, platform::StopSignal* stop = nullptr);

}  // namespace mivuno::upnp
