// The probe's tracks: every audio and subtitle track of a Matroska and an MP4 film the ffmpeg program makes,
// with its number, language, title, codec, channels, flags and form; a title longer than the bound is cut at
// a whole character; the form of each subtitle codec by table.
#include "media/probe.h"
#include "media_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace media = mivuno::media;
using media::StreamKind;
using media::SubtitleForm;
using mivuno::mediatest::longTitle;
using mivuno::mediatest::trackFixtures;

namespace {

struct Want {
    StreamKind kind;
    int number;
    int stream;
    const char* codec;
    const char* language;
    std::string title;
    int channels;
    bool isDefault;
    bool forced;
    SubtitleForm form;
};

// The first kTrackTitleLimit bytes of the long title, given back to a whole character: "字" is 3 bytes.
std::string cutLongTitle() {
    const std::size_t whole = media::kTrackTitleLimit / 3 * 3;
    return longTitle().substr(0, whole);
}

void expectTracks(const std::string& file, const std::vector<Want>& wants) {
    SCOPED_TRACE(file);
    const media::ProbeResult probed = media::probeSource({file, "", ""});
    ASSERT_TRUE(probed.ok);
    ASSERT_EQ(probed.tracks.size(), wants.size());
    for (std::size_t i = 0; i < wants.size(); ++i) {
        SCOPED_TRACE(i);
        const media::Track& got = probed.tracks[i];
        const Want& want = wants[i];
        EXPECT_EQ(media::streamKindName(got.kind), std::string(media::streamKindName(want.kind)));
        EXPECT_EQ(got.number, want.number);
        EXPECT_EQ(got.stream, want.stream);
        EXPECT_EQ(got.codec, want.codec);
        EXPECT_EQ(got.language, want.language);
        EXPECT_EQ(got.title, want.title);
        EXPECT_EQ(got.channels, want.channels);
        EXPECT_EQ(got.isDefault, want.isDefault);
        EXPECT_EQ(got.forced, want.forced);
        EXPECT_EQ(media::subtitleFormName(got.form), std::string(media::subtitleFormName(want.form)));
    }
}

}  // namespace

TEST(ProbeTracks, EveryAudioAndSubtitleTrackOfAFilm) {
    ASSERT_TRUE(trackFixtures().made);
    constexpr auto audio = StreamKind::audio;
    constexpr auto subtitle = StreamKind::subtitle;
    constexpr auto none = SubtitleForm::unknown;
    expectTracks(trackFixtures().mkv,
                 {
                     {audio, 1, 1, "aac", "eng", "Main", 2, true, false, none},
                     {audio, 2, 2, "aac", "chi", "国语\t5.1", 6, false, false, none},
                     {subtitle, 1, 3, "subrip", "eng", "", 0, false, false, SubtitleForm::text},
                     {subtitle, 2, 4, "ass", "chi", "简体", 0, false, true, SubtitleForm::text},
                     {subtitle, 3, 5, "webvtt", "", cutLongTitle(), 0, false, false, SubtitleForm::text},
                 });
    expectTracks(trackFixtures().mp4,
                 {
                     {audio, 1, 1, "aac", "jpn", "", 1, true, false, none},
                     {audio, 2, 2, "aac", "eng", "", 1, false, false, none},
                     {subtitle, 1, 3, "mov_text", "chi", "", 0, true, false, SubtitleForm::text},
                 });
}

TEST(ProbeTracks, FormOfEachSubtitleCodec) {
    const struct {
        AVCodecID codec;
        SubtitleForm form;
    } cases[] = {
        {AV_CODEC_ID_SUBRIP, SubtitleForm::text},
        {AV_CODEC_ID_ASS, SubtitleForm::text},
        {AV_CODEC_ID_SSA, SubtitleForm::text},
        {AV_CODEC_ID_MOV_TEXT, SubtitleForm::text},
        {AV_CODEC_ID_WEBVTT, SubtitleForm::text},
        {AV_CODEC_ID_HDMV_PGS_SUBTITLE, SubtitleForm::picture},
        {AV_CODEC_ID_DVB_SUBTITLE, SubtitleForm::picture},
        {AV_CODEC_ID_DVD_SUBTITLE, SubtitleForm::picture},
        {AV_CODEC_ID_DVB_TELETEXT, SubtitleForm::unknown},  // marked neither way by the library
        {AV_CODEC_ID_AAC, SubtitleForm::unknown},           // no subtitle at all
        {AV_CODEC_ID_NONE, SubtitleForm::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(avcodec_get_name(c.codec));
        EXPECT_EQ(media::subtitleFormName(media::subtitleFormOf(c.codec)),
                  std::string(media::subtitleFormName(c.form)));
    }
}
