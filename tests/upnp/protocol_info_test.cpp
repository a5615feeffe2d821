// The reading of a renderer's Sink and what it says it plays, by table: real televisions' spellings, unknown
// Sinks, escaped commas and broken entries.
#include "upnp/protocol_info.h"
#include "upnp/connection_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace upnp = mivuno::upnp;

namespace {

// A strict television: MPEG-TS and MP4 with AVC and AAC profiles, nothing else.
constexpr const char* kTsMp4Sink =
    "http-get:*:video/"
    "mpeg:DLNA.ORG_PN=AVC_TS_HD_50_AC3_ISO;DLNA.ORG_OP=01;DLNA.ORG_FLAGS=01700000000000000000000000000000,"
    "http-get:*:video/mpeg:DLNA.ORG_PN=AVC_TS_HD_EU_ISO,"
    "http-get:*:video/mp4:DLNA.ORG_PN=AVC_MP4_MP_SD_AAC_MULT5;DLNA.ORG_OP=01";

}  // namespace

// The Sink here splits into five pieces at its unescaped commas. "broken-entry" lacks the
// colon-separated fields and is dropped without ending the parse, so the vendor entry after it is
// still read and moves up to index 3.
TEST(CastSinkParser, EntriesKeepTheirFieldsSpellingAndProfile) {
    const auto entries = upnp::parseSink(
        " http-get:*:video/x-mpegurl:* , "
        "rtsp-rtp-udp:*:video/mp4:*,http-get:*:video/mp4:DLNA.ORG_PN=AVC_MP4_BL_CIF15_AAC_520;"
        "DLNA.ORG_OP=01,broken-entry,http-get:*:audio/x-vendor:NOTE=a\\,b");
    // ASSERT rather than EXPECT, because the lines below index up to entries[3].
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].protocol, "http-get");
    EXPECT_EQ(entries[0].mimeType, "video/x-mpegurl");
    // A fourth field of "*" names no profile, so the profile is empty rather than "*".
    EXPECT_EQ(entries[0].profile, "");
    // The blanks around the first entry in the list are trimmed, while the rest of its spelling is
    // kept.
    EXPECT_EQ(entries[0].text, "http-get:*:video/x-mpegurl:*");
    EXPECT_EQ(entries[1].protocol, "rtsp-rtp-udp");
    EXPECT_EQ(entries[2].profile, "AVC_MP4_BL_CIF15_AAC_520");
    // The additional field keeps the whole fourth field, including the profile that is also given
    // on its own.
    EXPECT_EQ(entries[2].additional, "DLNA.ORG_PN=AVC_MP4_BL_CIF15_AAC_520;DLNA.ORG_OP=01");
    // The escaped comma neither splits the entry nor keeps its backslash: the string holds a,
    // backslash, comma, b and comes out as "a,b".
    EXPECT_EQ(entries[3].additional, "NOTE=a,b");
}

// Pins the three-way answer per feature. "yes" needs an entry that shows the feature, "no" needs a
// Sink specific enough to rule it out, and everything else is "unknown". An empty Sink, a full
// wildcard anywhere in the list, or a list without http-get entries makes every feature unknown.
TEST(CastSinkParser, SummaryByTable) {
    struct Case {
        const char* name;
        std::string sink;
        std::string summary;
    };
    // Containers follow from MIME types, codecs mostly from profiles. In the row "types without
    // profiles" video/mp4 gives mp4=yes but h264=unknown, because no profile says what is inside,
    // while audio/mpeg alone is enough for mp3=yes. In "audio only" the audio/mp4 entry gives
    // aac=yes through its profile but leaves mp4=no, since mp4 stands for the video container. In
    // "case of types and profiles" the lower-case profile still gives hevc=yes, and the second
    // entry, which has no profile, keeps h264 unknown instead of no.
    const std::vector<Case> cases = {
        {"empty", "",
         "hls=unknown dash=unknown mpegts=unknown mp4=unknown mkv=unknown h264=unknown hevc=unknown "
         "aac=unknown ac3=unknown mp3=unknown"},
        {"wildcard", "http-get:*:*:*",
         "hls=unknown dash=unknown mpegts=unknown mp4=unknown mkv=unknown "
         "h264=unknown hevc=unknown aac=unknown ac3=unknown mp3=unknown"},
        {"wildcard among others", "http-get:*:video/mp4:*,http-get:*:*:*",
         "hls=unknown dash=unknown mpegts=unknown mp4=unknown mkv=unknown h264=unknown hevc=unknown "
         "aac=unknown "
         "ac3=unknown mp3=unknown"},
        {"no http-get", "rtsp-rtp-udp:*:video/mp4:*",
         "hls=unknown dash=unknown mpegts=unknown mp4=unknown mkv=unknown h264=unknown hevc=unknown "
         "aac=unknown "
         "ac3=unknown mp3=unknown"},
        {"ts and mp4 with profiles", kTsMp4Sink,
         "hls=no dash=no mpegts=yes mp4=yes mkv=no h264=yes hevc=no aac=yes ac3=yes mp3=no"},
        {"types without profiles",
         "http-get:*:video/mp4:*,http-get:*:application/vnd.apple.mpegurl:*,"
         "http-get:*:audio/mpeg:*,http-get:*:video/x-matroska:*",
         "hls=yes dash=no mpegts=no mp4=yes mkv=yes h264=unknown hevc=unknown aac=unknown ac3=unknown "
         "mp3=yes"},
        {"case of types and profiles",
         "HTTP-GET:*:Video/MP4:dlna.org_pn=hevc_mp4_main,http-get:*:video/vnd.dlna.mpeg-tts:*",
         "hls=no dash=no mpegts=yes mp4=yes mkv=no h264=unknown hevc=yes aac=unknown ac3=unknown "
         "mp3=unknown"},
        {"audio only", "http-get:*:audio/mpeg:DLNA.ORG_PN=MP3,http-get:*:audio/mp4:DLNA.ORG_PN=AAC_ISO",
         "hls=no dash=no mpegts=no mp4=no mkv=no h264=no hevc=no aac=yes ac3=no mp3=yes"},
        {"dash", "http-get:*:application/dash+xml:*,http-get:*:video/mp4:DLNA.ORG_PN=AVC_MP4_HP_HD_AAC",
         "hls=no dash=yes mpegts=no mp4=yes mkv=no h264=yes hevc=no aac=yes ac3=no mp3=no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The summary is compared as one string, so the order of the features and the single
        // blanks between them are part of what is checked.
        EXPECT_EQ(upnp::sinkSummary(upnp::parseSink(c.sink)), c.summary);
    }
}

// A container can be announced under several MIME types, and the entry is returned as the renderer
// wrote it, so a caller can repeat that spelling. Both video/x-mpegurl and
// application/vnd.apple.mpegurl are found as hls.
TEST(CastSinkParser, EntryForAContainerIsTheTelevisionsOwnSpelling) {
    const auto a = upnp::parseSink("http-get:*:video/x-mpegurl:DLNA.ORG_OP=01,http-get:*:video/mpeg:*");
    const auto b = upnp::parseSink("http-get:*:application/vnd.apple.mpegurl:*");
    // entryFor returns a pointer that is null when nothing matches, so this check has to come
    // before the dereferences below.
    ASSERT_NE(upnp::entryFor(a, upnp::SinkFeature::hls), nullptr);
    EXPECT_EQ(upnp::entryFor(a, upnp::SinkFeature::hls)->mimeType, "video/x-mpegurl");
    EXPECT_EQ(upnp::entryFor(a, upnp::SinkFeature::hls)->additional, "DLNA.ORG_OP=01");
    EXPECT_EQ(upnp::entryFor(b, upnp::SinkFeature::hls)->mimeType, "application/vnd.apple.mpegurl");
    // The second Sink lists HLS only, and the missing container is reported as null rather than as
    // the nearest entry.
    EXPECT_EQ(upnp::entryFor(b, upnp::SinkFeature::mpegts), nullptr);
}

// A Sink comes from the network and may be of any length; entries past the limit are cut off,
// while those before it are still returned.
TEST(CastSinkParser, ManyEntriesAreCutAtTheLimit) {
    std::string sink;
    // Ten valid entries more than the limit, so the size can equal the limit only if the parser
    // stops there.
    for (std::size_t i = 0; i < upnp::kSinkEntryLimit + 10; ++i) sink += "http-get:*:video/mp4:*,";
    EXPECT_EQ(upnp::parseSink(sink).size(), upnp::kSinkEntryLimit);
}

// The wanted service is the second in the list, so it has to be found by its type and not by its
// position.
TEST(CastConnectionManagerAddress, FoundUnderAnyPrefixAndResolvedAgainstTheBase) {
    const std::string description =
        "<?xml version=\"1.0\"?><root "
        "xmlns=\"urn:schemas-upnp-org:device-1-0\"><URLBase>http://10.0.0.5:8080/base/"
        "</URLBase><device><serviceList><service><serviceType>urn:schemas-upnp-org:service:AVTransport:1"
        "</serviceType><controlURL>/avt</controlURL></service><service><serviceType> "
        "urn:schemas-upnp-org:service:ConnectionManager:2 </serviceType><controlURL>cm/control</controlURL>"
        "</service></serviceList></device></root>";
    const auto found = upnp::connectionManagerOf(description, "/desc.xml");
    ASSERT_TRUE(found);
    // "cm/control" has no leading slash, so it is appended to the path of the URLBase: "/base/"
    // gives "/base/cm/control". Resolved against "/desc.xml" it would have been "/cm/control".
    EXPECT_EQ(found->controlPath, "/base/cm/control");
    // The blanks around the serviceType text in the description are gone. The type is later quoted
    // in a SOAPAction header, where they would make a different name.
    EXPECT_EQ(found->serviceType, "urn:schemas-upnp-org:service:ConnectionManager:2");

    // A well-formed description that lists only an AVTransport yields no result, not the control
    // path of another service.
    EXPECT_FALSE(
        upnp::connectionManagerOf("<root><device><serviceList><service><serviceType>"
                                  "urn:schemas-upnp-org:service:AVTransport:1</serviceType>"
                                  "<controlURL>/avt</controlURL></service></serviceList></device></root>",
                                  "/"));
    // Text that isn't well-formed XML ends the same way, with an empty result.
    EXPECT_FALSE(upnp::connectionManagerOf("<root><unclosed>", "/"));
    // With the service type left empty the request falls back to version 1 of ConnectionManager,
    // as the header below shows.
    const auto request = upnp::getProtocolInfoRequest({"/cm", "10.0.0.5:8080", ""});
    ASSERT_TRUE(request);
    EXPECT_NE(
        request->find("SOAPAction: \"urn:schemas-upnp-org:service:ConnectionManager:1#GetProtocolInfo\""),
        std::string::npos);
}
