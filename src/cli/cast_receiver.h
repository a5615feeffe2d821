// push and the control verbs on a Cast receiver (cast://IP:PORT): one control connection per verb, the
// receiver's answers reported as the UPnP ones are (a refusal "error: ...", exit 1; no answer, exit 3).
#pragma once

#include "discovery/cast_device.h"

#include <chrono>
#include <string>
#include <string_view>

namespace mivuno::cli {

struct CastPushArgs {
    std::string address;      // what the receiver loads
    std::string contentType;  // its MIME type
    std::string title;
    bool wait = true;  // until it plays with its time advancing
    std::chrono::milliseconds limit{15000};
};

// Launches (or joins) the Default Media Receiver and loads the address; the exit status after its line.
int pushToCastReceiver(const discovery::CastDeviceFields& device, const CastPushArgs& args);

enum class CastAction { status, pause, resume, stop, seek, volume, mute };

// One control verb. value: seek's seconds, volume's 0..100 (negative: read it), mute's 1 (on) or 0 (off).
int controlCastReceiver(const char* verb, const discovery::CastDeviceFields& device, CastAction action,
                        double value = 0);

}  // namespace mivuno::cli
