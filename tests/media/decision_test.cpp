// The bridge's decision by table: sources (container, codecs, headers, file or address) against renderers
// (unknown, a TS-and-MP4 television, one that lists HLS, one that lists HEVC and AC3) and the user's choice;
// the tallest picture a renderer plays, from its Sink's profiles.
#include "media/decision.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace media = mivuno::media;
using media::Choice;
using media::Container;
using media::Path;
using media::Plays;

namespace {

// Builds by hand the probe result that decide would get for a readable source, so no media file is
// needed. An empty codec name leaves that stream out altogether: source(Container::mp3, "", "mp3")
// holds one audio stream and no video. headers marks an address that must be fetched with its own
// request headers.
media::ProbeResult source(Container container, const std::string& video, const std::string& audio,
                          bool headers = false) {
    media::ProbeResult out;
    out.ok = true;
    out.container = container;
    out.needsHeaders = headers;
    // The stream is filled by position, so these values must stay in the order of the stream
    // type's fields. Every video made here is 1920 by 1080; the cases differ in codec, not in
    // picture size.
    if (!video.empty()) out.streams.push_back({media::StreamKind::video, video, "", 0, 1920, 1080, 0, 0, 0});
    if (!audio.empty()) out.streams.push_back({media::StreamKind::audio, audio, "", 0, 0, 0, 2, 48000, 0});
    return out;
}

// Each field keeps its default, which stands for a renderer that told nothing about itself. The
// expectations for this sink therefore pin down what decide assumes without an answer, for
// instance direct for MP4 but remux for an MKV file.
media::RendererPlays unknownSink() {
    return {};
}

// video/mpeg and video/mp4 with AVC and AAC profiles: no HLS, no Matroska, no HEVC, no AC3.
media::RendererPlays tsMp4Sink() {
    media::RendererPlays r;
    // A stated no is not the same as an unknown field. MP3 sound shows it: beside H.264 in an AVI
    // file it is copied for the unknown sink, while the no set below makes the MP4 with MP3 sound
    // an audio transcode.
    r.hls = r.dash = r.mkv = Plays::no;
    r.mpegts = r.mp4 = Plays::yes;
    r.h264 = r.aac = Plays::yes;
    r.hevc = r.ac3 = r.mp3 = Plays::no;
    return r;
}

// Differs from tsMp4Sink in the hls field alone, so when the same H.264/AAC playlist turns from
// relay to direct, that field is the cause.
media::RendererPlays hlsSink() {
    media::RendererPlays r = tsMp4Sink();
    r.hls = Plays::yes;
    return r;
}

// hls stays no, as taken over from tsMp4Sink. That is why an HEVC playlist still goes by relay to
// this sink, with its video copied, while an MKV with HEVC and AC3 is played direct.
media::RendererPlays richSink() {
    media::RendererPlays r = tsMp4Sink();
    r.mkv = r.hevc = r.ac3 = Plays::yes;
    return r;
}

// One table row: the inputs of decide, then the decision expected. Rows are brace-initialised by
// position and three of the fields are bool, so a changed field order could still compile and
// silently swap their meanings.
struct Case {
    const char* name;
    media::ProbeResult source;
    media::RendererPlays renderer;
    Choice choice;
    // False means the source is an address. It matters when the bridge only repackages: a file
    // then gets remux and an address relay, as the forced relay rows show.
    bool localFile;
    Path path;
    bool video;  // video transcoded
    bool audio;  // audio transcoded
};

// Runs each row through decide for one target. The checks are EXPECT, so a row that fails does not
// keep the later rows from being tested.
void expectDecisions(const std::vector<Case>& cases, media::Target target) {
    for (const Case& c : cases) {
        // Puts the row's name into any failure message of this loop pass; without it the shared
        // checks below would not tell which row failed.
        SCOPED_TRACE(c.name);
        const media::Decision d = media::decide(c.source, c.renderer, c.choice, c.localFile, target);
        // Compares names rather than enum values, so a failure shows readable paths. Making one
        // side a std::string has the text compared even where pathName yields a plain character
        // pointer.
        EXPECT_EQ(media::pathName(d.path), std::string(media::pathName(c.path)));
        EXPECT_EQ(d.transcodeVideo, c.video);
        EXPECT_EQ(d.transcodeAudio, c.audio);
    }
}

}  // namespace

TEST(MediaDecision, TableOfSourcesSinksAndChoices) {
    // Video outranks audio in the path: a row with both flags true, such as VP9 with Opus, expects
    // videoTranscode, and audioTranscode appears only where the video is copied. A forced choice
    // also overrides the codec rules: HEVC in an MKV file is transcoded for the unknown sink under
    // automatic, but a forced relay expects remux with both flags false.
    const std::vector<Case> cases = {
        // An unknown Sink: direct for MP4/H.264/AAC, MP3 and TS; relay for HLS, DASH and header-bound
        // addresses; remux for MKV, AVI, FLV, WebM files.
        {"mp4 unknown", source(Container::mp4, "h264", "aac"), unknownSink(), Choice::automatic, false,
         Path::direct, false, false},
        {"mp3 unknown", source(Container::mp3, "", "mp3"), unknownSink(), Choice::automatic, false,
         Path::direct, false, false},
        {"ts unknown", source(Container::mpegts, "h264", "aac"), unknownSink(), Choice::automatic, false,
         Path::direct, false, false},
        {"hls unknown", source(Container::hls, "h264", "aac"), unknownSink(), Choice::automatic, false,
         Path::relay, false, false},
        {"dash unknown", source(Container::dash, "h264", "aac"), unknownSink(), Choice::automatic, false,
         Path::relay, false, false},
        {"ts with headers", source(Container::mpegts, "h264", "aac", true), unknownSink(), Choice::automatic,
         false, Path::relay, false, false},
        {"mkv file unknown", source(Container::mkv, "h264", "aac"), unknownSink(), Choice::automatic, true,
         Path::remux, false, false},
        {"avi file unknown", source(Container::avi, "h264", "mp3"), unknownSink(), Choice::automatic, true,
         Path::remux, false, false},
        {"flv address unknown", source(Container::flv, "h264", "aac"), unknownSink(), Choice::automatic,
         false, Path::relay, false, false},
        {"webm vp9 unknown", source(Container::webm, "vp9", "opus"), unknownSink(), Choice::automatic, true,
         Path::videoTranscode, true, true},
        {"mkv ac3 unknown", source(Container::mkv, "h264", "ac3"), unknownSink(), Choice::automatic, true,
         Path::audioTranscode, false, true},
        {"mkv dts unknown", source(Container::mkv, "h264", "dts"), unknownSink(), Choice::automatic, true,
         Path::audioTranscode, false, true},
        {"mkv hevc unknown", source(Container::mkv, "hevc", "aac"), unknownSink(), Choice::automatic, true,
         Path::videoTranscode, true, false},
        {"vp9 mp4 left to the renderer", source(Container::mp4, "vp9", "aac"), unknownSink(),
         Choice::automatic, true, Path::direct, false, false},
        {"mpeg2 ts relayed with headers", source(Container::mpegts, "mpeg2video", "mp2", true), unknownSink(),
         Choice::automatic, false, Path::relay, false, false},
        {"file with headers stays direct", source(Container::mp4, "h264", "aac", true), unknownSink(),
         Choice::automatic, true, Path::direct, false, false},
        // A television of video/mpeg and video/mp4 only.
        {"hls to ts tv", source(Container::hls, "h264", "aac"), tsMp4Sink(), Choice::automatic, false,
         Path::relay, false, false},
        {"mkv to ts tv", source(Container::mkv, "h264", "aac"), tsMp4Sink(), Choice::automatic, true,
         Path::remux, false, false},
        {"eac3 to ts tv", source(Container::mkv, "h264", "eac3"), tsMp4Sink(), Choice::automatic, true,
         Path::audioTranscode, false, true},
        {"truehd to ts tv", source(Container::mkv, "h264", "truehd"), tsMp4Sink(), Choice::automatic, true,
         Path::audioTranscode, false, true},
        {"flac to ts tv", source(Container::mkv, "h264", "flac"), tsMp4Sink(), Choice::automatic, true,
         Path::audioTranscode, false, true},
        {"hevc ac3 to ts tv", source(Container::mkv, "hevc", "ac3"), tsMp4Sink(), Choice::automatic, true,
         Path::videoTranscode, true, true},
        {"mp3 audio to ts tv", source(Container::mp4, "h264", "mp3"), tsMp4Sink(), Choice::automatic, false,
         Path::audioTranscode, false, true},
        // A television that lists HLS plays it itself, unless the address needs its own headers.
        {"hls to hls tv", source(Container::hls, "h264", "aac"), hlsSink(), Choice::automatic, false,
         Path::direct, false, false},
        {"hls with headers to hls tv", source(Container::hls, "h264", "aac", true), hlsSink(),
         Choice::automatic, false, Path::relay, false, false},
        // One that lists Matroska, HEVC and AC3.
        {"mkv hevc ac3 to rich tv", source(Container::mkv, "hevc", "ac3"), richSink(), Choice::automatic,
         true, Path::direct, false, false},
        {"hevc hls to rich tv", source(Container::hls, "hevc", "aac"), richSink(), Choice::automatic, false,
         Path::relay, false, false},
        // The user's choice stands.
        {"direct forced", source(Container::hls, "hevc", "ac3"), tsMp4Sink(), Choice::direct, false,
         Path::direct, false, false},
        {"relay forced", source(Container::mp4, "h264", "aac"), unknownSink(), Choice::relay, false,
         Path::relay, false, false},
        {"relay forced on a file", source(Container::mkv, "hevc", "ac3"), unknownSink(), Choice::relay, true,
         Path::remux, false, false},
    };
    expectDecisions(cases, media::Target::upnpRenderer);
}

// A Cast receiver: its own list of codecs and containers; what it lacks goes by the bridge, which must carry
// the codec in MPEG-TS or transcode it.
TEST(MediaDecision, CastReceiverPlaysItsOwnList) {
    // A const object without an initialiser compiles only while the type supplies its own
    // defaults. A new RendererPlays field without a default value would break this line.
    const media::RendererPlays cast;  // a receiver says nothing beyond its list
    media::RendererPlays castAc3 = cast;
    castAc3.ac3 = Plays::yes;
    // Both fields are needed for the MKV with HEVC to go direct. With the plain cast value, MKV
    // alone already leads to remux and HEVC alone, in MP4, to a video transcode.
    media::RendererPlays castMkvHevc = cast;
    castMkvHevc.mkv = castMkvHevc.hevc = Plays::yes;
    // The container decides as well as the codec: VP9 with Opus is direct in WebM, yet in MKV it
    // must go through the bridge and both streams are transcoded. Streams are judged separately,
    // so the AVI row transcodes its MPEG-4 video and copies its MP3 sound.
    const std::vector<Case> cases = {
        {"mp4 h264 aac", source(Container::mp4, "h264", "aac"), cast, Choice::automatic, true, Path::direct,
         false, false},
        {"webm vp9 opus", source(Container::webm, "vp9", "opus"), cast, Choice::automatic, true, Path::direct,
         false, false},
        {"webm vp8 vorbis address", source(Container::webm, "vp8", "vorbis"), cast, Choice::automatic, false,
         Path::direct, false, false},
        {"mp4 h264 mp3", source(Container::mp4, "h264", "mp3"), cast, Choice::automatic, true, Path::direct,
         false, false},
        {"mp3 file", source(Container::mp3, "", "mp3"), cast, Choice::automatic, true, Path::direct, false,
         false},
        {"hls", source(Container::hls, "h264", "aac"), cast, Choice::automatic, false, Path::direct, false,
         false},
        {"dash", source(Container::dash, "vp9", "opus"), cast, Choice::automatic, false, Path::direct, false,
         false},
        {"hls with headers", source(Container::hls, "h264", "aac", true), cast, Choice::automatic, false,
         Path::relay, false, false},
        {"bare ts address", source(Container::mpegts, "h264", "aac"), cast, Choice::automatic, false,
         Path::relay, false, false},
        {"mkv h264 aac file", source(Container::mkv, "h264", "aac"), cast, Choice::automatic, true,
         Path::remux, false, false},
        {"mkv vp9 opus: the bridge carries neither", source(Container::mkv, "vp9", "opus"), cast,
         Choice::automatic, true, Path::videoTranscode, true, true},
        {"mp4 ac3", source(Container::mp4, "h264", "ac3"), cast, Choice::automatic, true,
         Path::audioTranscode, false, true},
        {"mp4 ac3 to a receiver of ac3", source(Container::mp4, "h264", "ac3"), castAc3, Choice::automatic,
         true, Path::direct, false, false},
        {"mp4 eac3", source(Container::mp4, "h264", "eac3"), cast, Choice::automatic, true,
         Path::audioTranscode, false, true},
        {"mp4 hevc", source(Container::mp4, "hevc", "aac"), cast, Choice::automatic, true,
         Path::videoTranscode, true, false},
        {"mkv hevc to a receiver of both", source(Container::mkv, "hevc", "aac"), castMkvHevc,
         Choice::automatic, true, Path::direct, false, false},
        {"mp4 flac", source(Container::mp4, "h264", "flac"), cast, Choice::automatic, true,
         Path::audioTranscode, false, true},
        {"mp4 mpeg4 video", source(Container::mp4, "mpeg4", "aac"), cast, Choice::automatic, true,
         Path::videoTranscode, true, false},
        {"avi mpeg4 mp3", source(Container::avi, "mpeg4", "mp3"), cast, Choice::automatic, true,
         Path::videoTranscode, true, false},
        {"direct forced", source(Container::mkv, "hevc", "ac3"), cast, Choice::direct, true, Path::direct,
         false, false},
        {"relay forced", source(Container::mp4, "h264", "aac"), cast, Choice::relay, false, Path::relay,
         false, false},
    };
    expectDecisions(cases, media::Target::castReceiver);
    // The same unknown fields for a UPnP renderer: its own assumptions (a bare MPEG-TS direct, VP9 in WebM
    // transcoded).
    EXPECT_EQ(media::decide(source(Container::mpegts, "h264", "aac"), cast, Choice::automatic, false).path,
              Path::direct);
    // The target is left out, so this rests on decide's default. With castReceiver the same source
    // is expected to go direct, as in the table above.
    EXPECT_EQ(media::decide(source(Container::webm, "vp9", "opus"), cast, Choice::automatic, true).path,
              Path::videoTranscode);
}

// A direct push the receiver refused goes through the bridge: what its MPEG-TS carries and the receiver
// plays is copied, the rest transcoded.
TEST(MediaDecision, ARefusedDirectPushToAReceiverIsBridgedAsItsTsCarries) {
    const media::RendererPlays cast;
    // With hevc at yes the HEVC video is copied into the transport stream, giving remux. Under the
    // plain cast value, the earlier table expects HEVC to be transcoded.
    media::RendererPlays castHevc = cast;
    castHevc.hevc = Plays::yes;
    // Like Case but without a choice, because decideBridged takes none: the direct way has already
    // been refused.
    struct Bridged {
        const char* name;
        media::ProbeResult source;
        media::RendererPlays renderer;
        bool localFile;
        Path path;
        bool video, audio;
    };
    // No row expects direct. The first source, H.264 with AAC in an MP4 file, is direct under
    // decide and becomes remux here. File or address matters only while both streams are copied;
    // the VP8 address expects videoTranscode, not relay.
    const std::vector<Bridged> cases = {
        {"mp4 h264 aac file", source(Container::mp4, "h264", "aac"), cast, true, Path::remux, false, false},
        {"hls h264 aac address", source(Container::hls, "h264", "aac"), cast, false, Path::relay, false,
         false},
        {"webm vp9 opus", source(Container::webm, "vp9", "opus"), cast, true, Path::videoTranscode, true,
         true},
        {"webm vp8 vorbis", source(Container::webm, "vp8", "vorbis"), cast, false, Path::videoTranscode, true,
         true},
        {"mp4 h264 opus", source(Container::mp4, "h264", "opus"), cast, true, Path::audioTranscode, false,
         true},
        {"mp4 hevc to a receiver of hevc", source(Container::mp4, "hevc", "mp3"), castHevc, true, Path::remux,
         false, false},
    };
    for (const Bridged& c : cases) {
        SCOPED_TRACE(c.name);
        const media::Decision d =
            media::decideBridged(c.source, c.renderer, c.localFile, media::Target::castReceiver);
        EXPECT_EQ(d.path, c.path);
        EXPECT_EQ(d.transcodeVideo, c.video);
        EXPECT_EQ(d.transcodeAudio, c.audio);
    }
}

// The decision holds flags and a path but the text names codecs, so describePath must be given the
// same source that the decision was made from.
TEST(MediaDecision, PathIsDescribedStreamByStream) {
    const auto hls = source(Container::hls, "h264", "aac");
    EXPECT_EQ(media::describePath(media::decide(hls, unknownSink(), Choice::automatic, false), hls),
              "via relay: video h264 copied, audio aac copied");
    const auto mkv = source(Container::mkv, "hevc", "ac3");
    EXPECT_EQ(media::describePath(media::decide(mkv, tsMp4Sink(), Choice::automatic, true), mkv),
              "via transcode: video hevc\u2192h264, audio ac3\u2192aac");
    // A direct path has no stream list, as the bridge handles neither stream.
    const auto mp4 = source(Container::mp4, "h264", "aac");
    EXPECT_EQ(media::describePath(media::decide(mp4, unknownSink(), Choice::automatic, true), mp4),
              "via direct");
}

TEST(MediaDecision, ChoiceIsReadFromItsThreeWords) {
    // Starts at a value other than the first one parsed, and each later word also differs from the
    // value before it. A parseChoice that returned true without writing choice would fail at every
    // step.
    Choice choice = Choice::direct;
    EXPECT_TRUE(media::parseChoice("auto", choice));
    EXPECT_EQ(choice, Choice::automatic);
    EXPECT_TRUE(media::parseChoice("relay", choice));
    EXPECT_EQ(choice, Choice::relay);
    EXPECT_TRUE(media::parseChoice("direct", choice));
    EXPECT_EQ(choice, Choice::direct);
    // The match is exact: an empty word, a capital letter, a word for a path that is no choice,
    // and a trailing blank are all refused. Only the return value is checked, not what choice
    // holds afterwards.
    for (const char* bad : {"", "Auto", "transcode", "relay "})
        EXPECT_FALSE(media::parseChoice(bad, choice)) << bad;
}

TEST(MediaPictureHeight, ComesFromTheSinksVideoProfiles) {
    // Hides the Case of the enclosing namespace within this test.
    struct Case {
        std::vector<std::string> profiles;
        int height;
    };
    // The tallest size among the entries wins: 576 beside 1080 gives 1080. Names contain one
    // another, so the match has to be careful: QCIF15 must give 144 although it contains CIF, and
    // UHD 2160 although it contains HD. Letter case does not matter, as the lower-case cif15 row
    // shows. An entry of unknown size counts as 1080, which lifts the SD list with an empty entry
    // from 576 to 1080.
    const std::vector<Case> cases = {
        {{"AVC_TS_MP_SD_AAC_MULT5", "MPEG_TS_SD_EU"}, 576},
        {{"AVC_TS_MP_SD_AAC_MULT5", "AVC_TS_MP_HD_AAC"}, 1080},
        {{"avc_mp4_bl_cif15_aac_520"}, 288},
        {{"AVC_MP4_BL_QCIF15_AAC"}, 144},
        {{"MPEG_PS_PAL", "MPEG_PS_NTSC"}, 576},
        {{"HEVC_TS_UHD_AAC"}, 2160},
        {{"AVC_TS_MP_SD_AAC_MULT5", ""}, 1080},  // an entry without a profile may hold any size
        {{"AVC_MP4_MP_L3L_AAC"}, 1080},          // a profile that names no size
        {{}, 1080},                              // no video entry
    };
    for (const Case& c : cases) {
        // These rows have no name, so the printed profile list identifies the one that failed.
        SCOPED_TRACE(::testing::PrintToString(c.profiles));
        EXPECT_EQ(media::pictureHeightLimit(c.profiles), c.height);
    }
}
