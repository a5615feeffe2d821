// The Cast receivers' frames and JSON payloads: frames by table (whole, cut, too long, not a CastMessage),
// the bytes of a frame as the public field numbers give them, and the answers a receiver sends read into
// their fields.
#include "castv2/castv2_client.h"
#include "castv2/castv2_frame.h"
#include "castv2/castv2_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace mivuno::castv2 {
namespace {

// Writes the length prefix of a frame, highest byte first: 65537 becomes 00 01 00 01. The braces
// build the string from a list of four characters, so zero bytes are kept and the result is four
// bytes long for any n.
std::string lengthOf(std::size_t n) {
    return {static_cast<char>(n >> 24 & 0xFF), static_cast<char>(n >> 16 & 0xFF),
            static_cast<char>(n >> 8 & 0xFF), static_cast<char>(n & 0xFF)};
}

TEST(CastFrame, BytesCarryThePublicFieldNumbers) {
    const std::string frame =
        castFrame({"sender-0", "receiver-0", kNamespaceHeartbeat, false, R"({"type":"PING"})"});
    // The expected body writes this string's size as a single byte, which is a whole protobuf
    // length only below 128. The other lengths are literal: 8 for sender-0, 0x0a for receiver-0,
    // 0x0f for the 15 bytes of the payload.
    const std::string ns = kNamespaceHeartbeat;
    // 1: protocol_version 0; 2: source_id; 3: destination_id; 4: namespace; 5: payload_type 0; 6:
    // payload_utf8.
    const std::string body = std::string("\x08\x00", 2) + "\x12\x08sender-0" + "\x1a\x0areceiver-0" + "\x22" +
                             static_cast<char>(ns.size()) + ns + std::string("\x28\x00", 2) + "\x32\x0f" +
                             R"({"type":"PING"})";
    // The prefix counts the body alone, not its own four bytes.
    EXPECT_EQ(frame, lengthOf(body.size()) + body);
}

// The reader has three outcomes, and a caller on a stream needs them apart: wait for more bytes,
// take a frame, or give up. Only a bad frame carries a reason.
TEST(CastFrame, ReadsWholeCutLongAndBadFrames) {
    const std::string one =
        castFrame({"receiver-0", "sender-0", kNamespaceReceiver, false, R"({"type":"X"})"});
    // The explicit size 3 matters: the payload starts with a zero byte, and without the size the
    // string would be empty.
    const std::string binary = castFrame({"a", "b", "urn:x-cast:b", true, std::string("\0\1\2", 3)});
    struct Case {
        const char* what;
        std::string bytes;
        FrameStatus status;
        // Prefix and body of the frame read, 0 unless it is complete. Bytes of a following frame
        // are not counted, so a caller can drop this many and read on.
        std::size_t used;
    };
    // The limit is judged from the prefix alone: 65536 announced still waits for its body, 65537
    // is bad before any of the body has come. An empty body is bad as well, because it lacks the
    // required fields.
    const Case cases[] = {
        {"nothing", "", FrameStatus::incomplete, 0},
        {"a length cut", one.substr(0, 3), FrameStatus::incomplete, 0},
        {"a body cut", one.substr(0, one.size() - 1), FrameStatus::incomplete, 0},
        {"one frame", one, FrameStatus::complete, one.size()},
        {"one frame and the start of the next", one + one.substr(0, 5), FrameStatus::complete, one.size()},
        {"a binary payload", binary, FrameStatus::complete, binary.size()},
        {"exactly 64 KiB announced, not yet there", lengthOf(64 * 1024), FrameStatus::incomplete, 0},
        {"one byte over 64 KiB", lengthOf(64 * 1024 + 1), FrameStatus::bad, 0},
        {"a length of 4 GiB - 1", lengthOf(0xFFFFFFFF), FrameStatus::bad, 0},
        {"not a protobuf", lengthOf(3) + "\xff\xff\xff", FrameStatus::bad, 0},
        {"a CastMessage without its required fields", lengthOf(2) + std::string("\x08\x00", 2),
         FrameStatus::bad, 0},
        {"an empty frame", lengthOf(0), FrameStatus::bad, 0},
    };
    for (const Case& c : cases) {
        // The rows share the same expectations, so a failure is told apart only by this name.
        SCOPED_TRACE(c.what);
        const FrameRead r = readCastFrame(c.bytes);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.used, c.used);
        EXPECT_EQ(r.why.empty(), c.status != FrameStatus::bad);
    }
    const FrameRead r = readCastFrame(one);
    EXPECT_EQ(r.message.sourceId, "receiver-0");
    EXPECT_EQ(r.message.destinationId, "sender-0");
    EXPECT_EQ(r.message.nameSpace, kNamespaceReceiver);
    EXPECT_FALSE(r.message.binary);
    EXPECT_EQ(r.message.payload, R"({"type":"X"})");
    const FrameRead b = readCastFrame(binary);
    EXPECT_TRUE(b.message.binary);
    EXPECT_EQ(b.message.payload, std::string("\0\1\2", 3));
    EXPECT_NE(readCastFrame(lengthOf(64 * 1024 + 1)).why.find("64 KiB"), std::string::npos);
}

// The requests are parsed back instead of compared as text, so the order of keys and the spacing
// are free to change.
TEST(CastJson, RequestsCarryTheirFields) {
    using nlohmann::json;
    // The quotes in the title must leave the builder escaped, or this parse throws. The last
    // argument is the subtitle's address, empty here.
    const json load =
        json::parse(castLoadRequest(7, {"http://10.0.0.2:8080/a.mp4", "video/mp4", false, "A \"b\"", ""}));
    EXPECT_EQ(load["type"], "LOAD");
    EXPECT_EQ(load["requestId"], 7);
    EXPECT_EQ(load["media"]["contentId"], "http://10.0.0.2:8080/a.mp4");
    EXPECT_EQ(load["media"]["contentType"], "video/mp4");
    EXPECT_EQ(load["media"]["streamType"], "BUFFERED");
    EXPECT_EQ(load["media"]["metadata"]["title"], "A \"b\"");
    EXPECT_EQ(
        json::parse(castLoadRequest(1, {"u", "application/x-mpegURL", true, "", ""}))["media"]["streamType"],
        "LIVE");
    // Without a subtitle both keys are absent, not present and empty.
    EXPECT_FALSE(load["media"].contains("tracks"));
    EXPECT_FALSE(load.contains("activeTrackIds"));
    // A subtitle: one WebVTT text track, made active.
    const json titled =
        json::parse(castLoadRequest(8, {"http://h/a.mp4", "video/mp4", false, "t", "http://h/a.srt"}));
    // Stops the test here if the track is missing, since indexing a const array past its end is
    // undefined.
    ASSERT_EQ(titled["media"]["tracks"].size(), 1u);
    const json& track = titled["media"]["tracks"][0];
    EXPECT_EQ(track["trackId"], kCastSubtitleTrack);
    EXPECT_EQ(track["type"], "TEXT");
    EXPECT_EQ(track["trackContentId"], "http://h/a.srt");
    // The type told is WebVTT even though the address ends in .srt.
    EXPECT_EQ(track["trackContentType"], "text/vtt");
    EXPECT_EQ(titled["activeTrackIds"], json::array({kCastSubtitleTrack}));
    EXPECT_TRUE(titled["media"]["textTrackStyle"].is_object());
    EXPECT_EQ(json::parse(castLaunchRequest(2, kDefaultMediaReceiver))["appId"], "CC1AD845");
    // Comparing the whole object shows that a level is sent without a muted flag, and the next
    // line shows the reverse, so setting one says nothing about the other.
    EXPECT_EQ(json::parse(castVolumeLevelRequest(3, 0.25))["volume"], json({{"level", 0.25}}));
    EXPECT_EQ(json::parse(castMutedRequest(4, true))["volume"], json({{"muted", true}}));
    const json seek = json::parse(castSeekRequest(5, 9, 61.5));
    EXPECT_EQ(seek["type"], "SEEK");
    EXPECT_EQ(seek["mediaSessionId"], 9);
    EXPECT_EQ(seek["currentTime"], 61.5);
    EXPECT_EQ(json::parse(castMediaRequest(6, "PAUSE", 9)),
              json({{"type", "PAUSE"}, {"requestId", 6}, {"mediaSessionId", 9}}));
    // With no session the key is left out, not sent as null.
    EXPECT_FALSE(json::parse(castMediaRequest(6, "GET_STATUS", std::nullopt)).contains("mediaSessionId"));
    EXPECT_EQ(json::parse(castConnectPayload())["type"], "CONNECT");
}

TEST(CastJson, ReadsReceiverAndMediaStatus) {
    // The list ends in a bare 5, which is passed over: two applications remain, in the order sent,
    // so index 1 is CC1AD845.
    const CastReply receiver = readCastReply(R"({"type":"RECEIVER_STATUS","requestId":3,"status":{
        "applications":[{"appId":"E8C28D3C","sessionId":"s0","transportId":"t0"},
                        {"appId":"CC1AD845","displayName":"Default Media Receiver","sessionId":"s1",
                         "transportId":"t1"}, 5],
        "volume":{"level":0.5,"muted":false}}})");
    ASSERT_TRUE(receiver.ok);
    EXPECT_EQ(receiver.type, "RECEIVER_STATUS");
    EXPECT_EQ(receiver.requestId, 3);
    ASSERT_EQ(receiver.applications.size(), 2u);
    EXPECT_EQ(receiver.applications[1].appId, "CC1AD845");
    EXPECT_EQ(receiver.applications[1].transportId, "t1");
    EXPECT_EQ(receiver.volumeLevel, 0.5);
    EXPECT_EQ(receiver.muted, false);

    // A media status holds an array where a receiver status holds an object. The duration and the
    // content id come from the nested media object, the rest from the entry itself.
    const CastReply media =
        readCastReply(R"({"type":"MEDIA_STATUS","requestId":0,"status":[{"mediaSessionId":4,
        "playerState":"IDLE","idleReason":"ERROR","currentTime":12.5,
        "media":{"contentId":"http://x/a.mp4","duration":600}}]})");
    ASSERT_TRUE(media.ok);
    EXPECT_EQ(media.requestId, 0);
    ASSERT_TRUE(media.media);
    EXPECT_EQ(media.media->mediaSessionId, 4);
    EXPECT_EQ(media.media->playerState, "IDLE");
    EXPECT_EQ(media.media->idleReason, "ERROR");
    EXPECT_EQ(media.media->currentTime, 12.5);
    EXPECT_EQ(media.media->duration, 600);
    EXPECT_EQ(media.media->contentId, "http://x/a.mp4");
    // An empty status array is a valid answer with no media in it.
    EXPECT_FALSE(readCastReply(R"({"type":"MEDIA_STATUS","status":[]})").media);

    const CastReply failed =
        readCastReply(R"({"type":"LOAD_FAILED","requestId":9,"reason":"NOT_SUPPORTED"})");
    EXPECT_EQ(failed.type, "LOAD_FAILED");
    EXPECT_EQ(failed.reason, "NOT_SUPPORTED");
}

// A payload is refused only when it is not an object with a string as its type. Once the type is
// readable the reply is ok, and each field of a wrong type is left at its default.
TEST(CastJson, WrongShapesAreReadSafely) {
    struct Case {
        const char* what;
        const char* payload;
        bool ok;
    };
    const Case cases[] = {
        {"not JSON", "{\"type\":", false},
        {"an array", "[1,2]", false},
        {"no type", "{\"requestId\":1}", false},
        {"a type that is a number", "{\"type\":5}", false},
        {"fields of the wrong types",
         R"({"type":"RECEIVER_STATUS","requestId":"1","status":{"applications":{},
            "volume":{"level":"x","muted":1}}})",
         true},
        {"a media status of the wrong types", R"({"type":"MEDIA_STATUS","status":[{"mediaSessionId":"4",
            "playerState":1,"currentTime":"x","media":[]}]})",
         true},
        {"a request id that is not whole", R"({"type":"PONG","requestId":1.5})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CastReply r = readCastReply(c.payload);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.why.empty(), c.ok);
        EXPECT_FALSE(r.volumeLevel);
        // Nothing is converted: the string "1" is not taken as 1, nor is 1.5 cut to 1. The row
        // without a type has a whole id, but a refused payload reports none.
        EXPECT_FALSE(r.requestId);
        // Whether a badly typed entry yields a media status at all is left open; if it does, "4"
        // and "x" must have left the numbers at 0.
        if (r.media) {
            EXPECT_EQ(r.media->mediaSessionId, 0);
            EXPECT_EQ(r.media->currentTime, 0);
        }
    }
}

}  // namespace
}  // namespace mivuno::castv2

// The type a receiver is told, by the address's or file's extension: a manifest as its own type (an HLS
// playlist LIVE), anything unknown as MP4.
TEST(CastJson, ContentTypeByExtension) {
    // The extension is read without regard to case and with the query and fragment cut off:
    // LIVE.M3U8?token=a.mp4 is a playlist, not an MP4, and clip.webm#t=10 is WebM. The manifest
    // ending in .mpd is not marked live.
    const struct {
        const char* address;
        const char* type;
        bool live;
    } cases[] = {
        {"http://10.0.0.1:8000/live/index.m3u8", "application/vnd.apple.mpegurl", true},
        {"http://10.0.0.1:8000/LIVE.M3U8?token=a.mp4", "application/vnd.apple.mpegurl", true},
        {"http://10.0.0.1:8000/vod/stream.mpd", "application/dash+xml", false},
        {"http://10.0.0.1:8000/clip.webm#t=10", "video/webm", false},
        {"/home/user/clip.mp4", "video/mp4", false},
        {"http://10.0.0.1:8000/channel/7", "video/mp4", false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so a call that leaves the flag untouched
        // fails in every row.
        bool live = !c.live;
        EXPECT_EQ(mivuno::castv2::castContentTypeOf(c.address, live), c.type) << c.address;
        EXPECT_EQ(live, c.live) << c.address;
    }
}
