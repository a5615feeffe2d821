/*
 * Runs the ffmpeg program to make test media once per process, and measures what a pipeline makes
 * of it. The two fixture sets are built on first use in temporary folders, and later calls get the
 * same result, a failed one included. Output bytes collected from a pipeline are written next to
 * the fixtures, opened again through libav and decoded, which gives the facts tests compare. H.264
 * units are taken from source and output in one normal form, so that MPEG-TS and Matroska can be
 * compared byte by byte. The last functions read counts and memory sizes of the process from
 * /proc, meant to be compared before and after some work.
 */
#include "media_fixtures.h"

#include "media/av_handles.h"
#include "wait_until.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

namespace mivuno::mediatest {

namespace fs = std::filesystem;

// The last argument must be the output path: after a zero exit status it is also checked to exist.
// The program must end within 60000 ms; a wait that brings no status counts as a failure, like a
// child that did not start. With -y a file of that name is overwritten, and -nostdin keeps ffmpeg
// from reading the test's own input.
bool makeWithFfmpeg(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    testkit::ChildProcess child(argv);
    if (!child.started()) return false;
    const auto status = child.wait(60000);
    return status && *status == 0 && fs::exists(arguments.back());
}

namespace {

// At 25 pictures a second, the "-g 25" used with it gives a key picture at least once a second,
// which is what lets the one-second HLS and DASH segments be cut without encoding again.
const std::vector<std::string> kPicture = {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25"};

// Order matters in what is joined: ffmpeg applies options to the next file named, so inputs come
// first, then the output's options, then its path. The first list is taken by value and grows, so
// calls can be nested on temporaries.
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Fills in the paths first, then makes the files in order of need: the HLS copies and the DASH
// stream are made from earlier results. Each early return leaves the paths set but never reaches
// the line that sets made, so a caller must look at made before using a path.
Fixtures makeFixtures() {
    // Static, because the returned paths point into this folder and must stay usable after the
    // function returns.
    static testkit::TempDir folder("mivuno-media");
    Fixtures f;
    f.folder = folder.path();
    if (f.folder.empty()) return f;
    f.mkvH264Aac = folder.file("h264_aac.mkv");
    f.mkvH264Ac3 = folder.file("h264_ac3.mkv");
    f.mkvHevcAac = folder.file("hevc_aac.mkv");
    f.hlsFolder = folder.file("hls");
    f.notMedia = folder.file("notes.txt");
    f.truncated = folder.file("truncated.mkv");
    fs::create_directory(f.hlsFolder);
    const std::vector<std::string> sine = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"};
    // Every later step is joined with "ok &&", so the first command that fails skips the rest and
    // no further 60-second wait is spent.
    bool ok =
        makeWithFfmpeg(join(join(kPicture, sine), {"-t", "3", "-c:v", "libx264", "-preset", "ultrafast", "-g",
                                                   "25", "-c:a", "aac", "-ac", "2", f.mkvH264Aac}));
    // The tone has one channel; "-ac 6" spreads it over six, so that this file has a multichannel
    // AC-3 track where the others have stereo AAC.
    ok = ok &&
         makeWithFfmpeg(join(join(kPicture, sine), {"-t", "3", "-c:v", "libx264", "-preset", "ultrafast",
                                                    "-g", "25", "-c:a", "ac3", "-ac", "6", f.mkvH264Ac3}));
    ok = ok && makeWithFfmpeg(join(join(kPicture, sine),
                                   {"-t", "4", "-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                                    "log-level=none:keyint=25", "-c:a", "aac", "-ac", "2", f.mkvHevcAac}));
    // Seconds of HLS at a picture size: segments PREFIXk.ts (1 s each) and the playlist.
    const auto hls = [&](const std::string& size, const std::string& prefix, const std::string& playlist,
                         const std::string& seconds) {
        // A list size of 0 keeps every segment in the playlist. ffmpeg's default of 5 would drop
        // the first one from a list of six one-second segments.
        const std::vector<std::string> options = {"-t",
                                                  seconds,
                                                  "-c:v",
                                                  "libx264",
                                                  "-preset",
                                                  "ultrafast",
                                                  "-g",
                                                  "25",
                                                  "-c:a",
                                                  "aac",
                                                  "-ac",
                                                  "2",
                                                  "-f",
                                                  "hls",
                                                  "-hls_time",
                                                  "1",
                                                  "-hls_list_size",
                                                  "0",
                                                  "-hls_segment_filename",
                                                  f.hlsFolder + "/" + prefix + "%d.ts",
                                                  f.hlsFolder + "/" + playlist};
        return makeWithFfmpeg(
            join(join({"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=25"}, sine), options));
    };
    // The three sizes share one folder, so each has its own prefix for segments; with a shared
    // prefix one run would overwrite the segments of another.
    ok = ok && hls("320x240", "seg", "index.m3u8", "6") && hls("160x120", "low", "low.m3u8", "6") &&
         hls("1280x720", "tall", "tall.m3u8", "2");
    if (!ok) return f;
    // The variants stand neither in rising nor in falling order of bandwidth: the middle one is
    // first, the highest second, the lowest last. A choice by position can thus be told from a
    // choice by bandwidth.
    std::ofstream(f.hlsFolder + "/master.m3u8")
        << "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=320x240\nindex.m3u8\n"
           "#EXT-X-STREAM-INF:BANDWIDTH=3000000,RESOLUTION=1280x720\ntall.m3u8\n"
           "#EXT-X-STREAM-INF:BANDWIDTH=200000,RESOLUTION=160x120\nlow.m3u8\n";
    // The key of the encrypted HLS: random, written where the server serves it and named by the key info
    // file ffmpeg reads (key URI, key file).
    {
        // 16 bytes are the 128 bits of an AES-128 key. Each may have any value, zero and line ends
        // included, hence the binary mode below.
        std::random_device random;
        std::string key;
        for (int i = 0; i < 16; ++i) key.push_back(static_cast<char>(random() & 0xFF));
        std::ofstream(f.hlsFolder + "/aes.key", std::ios::binary) << key;
        // The URI is relative, so a player resolves it against the playlist's address wherever the
        // folder is served, while ffmpeg reads the key by the full path. Both streams are
        // temporaries, closed at the end of their statement, so the files are complete before
        // ffmpeg starts.
        std::ofstream(folder.file("aes.keyinfo")) << "aes.key\n" << f.hlsFolder << "/aes.key\n";
    }
    // Streams are copied, not encoded again, so the encrypted and DASH variants carry the same
    // coded pictures as their sources. A failed earlier step has already returned, so ok can be
    // assigned afresh here.
    ok = makeWithFfmpeg({"-i", f.hlsFolder + "/index.m3u8", "-c", "copy", "-f", "hls", "-hls_time", "1",
                         "-hls_list_size", "0", "-hls_key_info_file", folder.file("aes.keyinfo"),
                         "-hls_segment_filename", f.hlsFolder + "/aes%d.ts", f.hlsFolder + "/aes.m3u8"}) &&
         makeWithFfmpeg({"-i", f.mkvH264Aac, "-c", "copy", "-f", "dash", "-seg_duration", "1",
                         "-init_seg_name", "dinit-$RepresentationID$.m4s", "-media_seg_name",
                         "dchunk-$RepresentationID$-$Number%05d$.m4s", f.hlsFolder + "/stream.mpd"});
    // An encrypted segment is not MPEG-TS: its packets do not begin with the sync byte every 188 bytes (any
    // one byte of it may happen to be 0x47, the first three packets' first bytes together once in 2^24).
    {
        // Reads 3 * 188 = 564 bytes and looks at offsets 0, 188 and 376. A file that is absent or
        // shorter leaves the stream in a failed state, which makes ok false too.
        std::ifstream encrypted(f.hlsFolder + "/aes0.ts", std::ios::binary);
        std::string head(3 * 188, '\0');
        encrypted.read(head.data(), static_cast<std::streamsize>(head.size()));
        const bool plain = encrypted && head[0] == 0x47 && head[188] == 0x47 && head[376] == 0x47;
        ok = ok && encrypted && !plain;
    }
    if (!ok) return f;
    std::ofstream(f.notMedia) << "This is a shopping list, not a video.\nmilk\neggs\n";
    // The first 700 bytes of a good Matroska file: it begins as the real format does and then
    // breaks off.
    std::ifstream whole(f.mkvH264Aac, std::ios::binary);
    std::string head(700, '\0');
    whole.read(head.data(), static_cast<std::streamsize>(head.size()));
    std::ofstream(f.truncated, std::ios::binary) << head;
    f.made = true;
    return f;
}

// ffmpeg's options for the streams of the output: each "SPEC KEY=VALUE" becomes "-metadata:s:SPEC"
// "KEY=VALUE", a KEY "disposition" becomes "-disposition:SPEC" "VALUE".
std::vector<std::string> streamOptions(const std::vector<std::string>& settings) {
    // Each setting needs a space and, after it, an equals sign; only the first of each splits, so
    // a title may hold more of both. For "a:0 language=eng" the space is at 3 and the sign at 12,
    // so the specifier is "a:0" and the key is the 8 characters from 4, "language"; the output is
    // "-metadata:s:a:0" "language=eng".
    std::vector<std::string> out;
    for (const std::string& setting : settings) {
        const std::size_t space = setting.find(' ');
        const std::size_t equals = setting.find('=', space);
        const std::string spec = setting.substr(0, space);
        const std::string key = setting.substr(space + 1, equals - space - 1);
        if (key == "disposition") {
            out.push_back("-disposition:" + spec);
            out.push_back(setting.substr(equals + 1));
        } else {
            out.push_back("-metadata:s:" + spec);
            out.push_back(setting.substr(space + 1));
        }
    }
    return out;
}

// Makes one Matroska and one MP4 file with a picture, two audio tracks and subtitles. The Matroska
// file takes three subtitle inputs (3, 4 and 5), the MP4 file only one, so the shared options map
// input 3 and the Matroska codecs add the other two.
TrackFixtures makeTrackFixtures() {
    static testkit::TempDir folder("mivuno-tracks");
    TrackFixtures f;
    if (folder.path().empty()) return f;
    f.mkv = folder.file("tracks.mkv");
    f.mp4 = folder.file("tracks.mp4");
    const std::string english = folder.file("en.srt");
    const std::string chinese = folder.file("zh.srt");
    std::ofstream(english) << "1\n00:00:00,000 --> 00:00:00,800\nHello\n";
    std::ofstream(chinese) << "1\n00:00:00,000 --> 00:00:00,800\n你好\n";
    // A picture and two tones, then the subtitle files; the first subtitle's input is the fourth.
    const std::vector<std::string> sources = {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25",
                                              "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                                              "-f", "lavfi", "-i", "sine=frequency=660:sample_rate=48000"};
    const std::vector<std::string> common = {"-t",   "1",   "-c:v", "libx264", "-preset", "ultrafast",
                                             "-c:a", "aac", "-map", "0:v",     "-map",    "1:a",
                                             "-map", "2:a", "-map", "3:s"};
    // The specifiers here count the output's streams of one type, in the order of the -map
    // options: s:0 is input 3, s:1 input 4 and s:2 input 5. Moving a -map would give the codecs,
    // languages and titles below to other tracks.
    const std::vector<std::string> mkvCodecs = {"-map",   "4:s",     "-map",   "5:s",    "-ac:a:0",
                                                "2",      "-ac:a:1", "6",      "-c:s:0", "srt",
                                                "-c:s:1", "ass",     "-c:s:2", "webvtt"};
    // The tracks differ on purpose in what they carry: a title with a tab in it, titles that are
    // not ASCII, a very long one, a subtitle without a title and one for which no language is set.
    // A disposition of 0 asks for no flag.
    const std::vector<std::string> mkvStreams =
        streamOptions({"a:0 language=eng", "a:0 title=Main", "a:0 disposition=default", "a:1 language=chi",
                       "a:1 title=国语\t5.1", "a:1 disposition=0", "s:0 language=eng", "s:0 disposition=0",
                       "s:1 language=chi", "s:1 title=简体", "s:1 disposition=forced",
                       "s:2 title=" + longTitle(), "s:2 disposition=0"});
    const std::vector<std::string> mp4Streams =
        streamOptions({"a:0 language=jpn", "a:0 disposition=0", "a:1 language=eng", "a:1 disposition=0",
                       "s:0 language=chi", "s:0 disposition=default"});
    // The output path stands last in both lists, as makeWithFfmpeg needs. The MP4 file is not
    // tried when the Matroska file fails, and made is true only when both exist.
    f.made =
        makeWithFfmpeg(join(join(join(join(sources, {"-i", english, "-i", chinese, "-i", english}), common),
                                 join(mkvCodecs, mkvStreams)),
                            {f.mkv})) &&
        makeWithFfmpeg(join(join(join(sources, {"-i", chinese}), common),
                            join(join({"-ac", "1", "-c:s", "mov_text"}, mp4Streams), {f.mp4})));
    return f;
}

// Whether a stream's packets carry start codes (Annex B) rather than 4-byte lengths (an avcC record in the
// extradata begins with 1).
bool startCodes(const AVCodecParameters& par) {
    // Empty extradata counts as start codes.
    return !(par.extradata_size > 0 && par.extradata[0] == 1);
}

// The NAL units of an H.264 packet, Annex B (start codes) or length-prefixed (4 bytes), without AUD (9), SPS
// (7) and PPS (8), which the MPEG-TS writer adds or moves.
void addNals(const std::uint8_t* data, std::size_t size, bool annexB, std::vector<std::string>& out) {
    // The bytes are copied, so the units outlive the packet they came from.
    auto keep = [&](const std::uint8_t* nal, std::size_t length) {
        if (length == 0) return;
        // The low five bits of the first byte are the unit's type: 0x65 gives 5, a slice of an IDR
        // picture, and 0x67 gives 7, an SPS.
        const int type = nal[0] & 0x1F;
        if (type == 9 || type == 7 || type == 8) return;
        out.emplace_back(reinterpret_cast<const char*>(nal), length);
    };
    if (!annexB) {
        std::size_t at = 0;
        while (at + 4 <= size) {
            // The length is big-endian: 00 00 01 02 means 258 bytes.
            const std::size_t length = (std::size_t(data[at]) << 24) | (std::size_t(data[at + 1]) << 16) |
                                       (std::size_t(data[at + 2]) << 8) | data[at + 3];
            at += 4;
            // Compared with what is left rather than by adding to the position, which cannot wrap
            // around. A length past the end of the packet stops the walk and keeps the units found
            // before it.
            if (length > size - at) break;
            keep(data + at, length);
            at += length;
        }
        return;
    }
    std::size_t at = 0;
    // No unit is open until the first start code, so bytes before it are ignored.
    std::size_t start = std::string::npos;
    while (at + 3 <= size) {
        if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1) {
            if (start != std::string::npos) {
                // A start code of four bytes matches at its second zero, so its first zero still
                // seems to belong to the unit before. For 65 88 00 00 00 01 the match is at 3 and
                // the end moves back from 3 to 2. This takes nothing from the unit, since a NAL
                // unit never ends in a zero byte.
                std::size_t end = at;
                while (end > start && data[end - 1] == 0) --end;  // the zero of a four-byte start code
                keep(data + start, end - start);
            }
            at += 3;
            start = at;
        } else {
            ++at;
        }
    }
    // The last unit has no start code after it and runs to the end of the packet.
    if (start != std::string::npos && start < size) keep(data + start, size - start);
}

}  // namespace

// The static is initialized once even when threads call together; the others wait until the files
// are made. A failure is kept and not tried again.
const Fixtures& fixtures() {
    static const Fixtures made = makeFixtures();
    return made;
}

// Kept apart from the other set, so a test that needs only one of them does not wait for both.
const TrackFixtures& trackFixtures() {
    static const TrackFixtures made = makeTrackFixtures();
    return made;
}

// 300 characters of three bytes in UTF-8, 900 bytes in all: a cut at a byte count that is no
// multiple of three would fall inside a character.
std::string longTitle() {
    std::string title;
    for (int i = 0; i < 300; ++i) title += "字";
    return title;
}

// Reads until the pipeline reports its end. Only reads that end in waiting are counted, and data
// does not reset the count, so all waits together are limited to 600 of 100 ms, about a minute.
// When they run out, what has come so far is returned, and the caller sees only that it is short.
std::string collect(media::Pipeline& pipeline) {
    std::string out;
    std::uint8_t chunk[64 * 1024];
    for (int waits = 0; waits < 600;) {
        std::size_t got = 0;
        const auto status = pipeline.read(chunk, sizeof chunk, std::chrono::milliseconds(100), got);
        if (status == media::StreamBuffer::ReadStatus::ended) break;
        if (status == media::StreamBuffer::ReadStatus::waiting) {
            ++waits;
            continue;
        }
        out.append(reinterpret_cast<const char*>(chunk), got);
    }
    return out;
}

// Writes the bytes under the fixtures' folder, making the fixtures if no test has yet, and
// overwrites an earlier file of that name. If the bytes cannot be opened or their streams not
// found, the result comes back before opened is set; otherwise the whole file is read and decoded
// once.
Judged judge(const std::string& bytes, const std::string& name) {
    Judged j;
    const std::string path = fixtures().folder + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    AVFormatContext* raw = nullptr;
    // On failure avformat_open_input frees the context itself, so the pointer is handed to its
    // owner only after success.
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return j;
    media::InputContext input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) return j;
    j.opened = true;
    j.format = input->iformat->name;
    // One place per stream, found by the packet's stream index. It stays empty where no decoder
    // exists or opens; packets of such a stream still count for times and units but add nothing to
    // decodeErrors.
    std::vector<media::CodecContext> decoders(input->nb_streams);
    int videoIndex = -1;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* par = input->streams[i]->codecpar;
        j.codecs.push_back(avcodec_get_name(par->codec_id));
        // Only the first video stream is described and has its packets counted.
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && videoIndex < 0) {
            videoIndex = int(i);
            j.videoProfile = par->profile;
            j.width = par->width;
            j.height = par->height;
            j.videoLevel = par->level;
        }
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && j.channels == 0) j.channels = par->ch_layout.nb_channels;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) continue;
        decoders[i].reset(avcodec_alloc_context3(codec));
        avcodec_parameters_to_context(decoders[i].get(), par);
        if (avcodec_open2(decoders[i].get(), codec, nullptr) < 0) decoders[i].reset();
    }
    // Kept per stream, because packets of different streams are interleaved and each stream has
    // its own time base.
    std::map<int, std::int64_t> lastDts;
    media::Packet packet = media::makePacket();
    media::Frame frame = media::makeFrame();
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        const int index = packet->stream_index;
        const AVRational base = input->streams[index]->time_base;
        if (packet->dts != AV_NOPTS_VALUE) {
            const auto last = lastDts.find(index);
            if (last != lastDts.end()) {
                // The gap is in seconds: 3600 ticks of 1/90000 are 0.04. A step back clears both
                // flags, a step of more than two seconds clears only continuous, and equal times
                // pass.
                const double gap = double(packet->dts - last->second) * av_q2d(base);
                if (gap < 0 || gap > 2.0) j.continuous = false;
                if (gap < 0) j.rising = false;
            }
            lastDts[index] = packet->dts;
        }
        if (index == videoIndex) {
            // Only the first video packet in file order sets this, measured from the stream's
            // start time. The maximum with 0 also covers an unknown start time: AV_NOPTS_VALUE is
            // the smallest 64-bit integer, and subtracting it would overflow.
            if (j.videoPackets++ == 0 && packet->pts != AV_NOPTS_VALUE)
                j.firstVideoSeconds =
                    double(packet->pts - std::max<std::int64_t>(0, input->streams[index]->start_time)) *
                    av_q2d(base);
            addNals(packet->data, std::size_t(packet->size), startCodes(*input->streams[index]->codecpar),
                    j.videoNals);
        }
        if (AVCodecContext* decoder = decoders[std::size_t(index)].get()) {
            if (avcodec_send_packet(decoder, packet.get()) < 0) ++j.decodeErrors;
            // Takes every frame that is ready before the next packet is sent; a decoder whose
            // output is not taken may refuse input with EAGAIN, which would be counted as an error
            // above.
            for (;;) {
                const int got = avcodec_receive_frame(decoder, frame.get());
                if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) break;
                if (got < 0) {
                    ++j.decodeErrors;
                    break;
                }
                if (frame->decode_error_flags) ++j.decodeErrors;
                av_frame_unref(frame.get());
            }
        }
        // The one packet is used again for each read, so its data must be released first.
        av_packet_unref(packet.get());
    }
    return j;
}

// Appends the units of the files in the order given, so segments must be listed in playing order.
// A file that does not open adds nothing. Where there is no video stream the index is negative and
// matches no packet.
std::vector<std::string> sourceVideoNals(const std::vector<std::string>& files) {
    std::vector<std::string> out;
    for (const std::string& file : files) {
        AVFormatContext* raw = nullptr;
        if (avformat_open_input(&raw, file.c_str(), nullptr, nullptr) < 0) continue;
        media::InputContext input(raw);
        if (avformat_find_stream_info(input.get(), nullptr) < 0) continue;
        const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        media::Packet packet = media::makePacket();
        while (av_read_frame(input.get(), packet.get()) >= 0) {
            if (packet->stream_index == video)
                addNals(packet->data, std::size_t(packet->size), startCodes(*input->streams[video]->codecpar),
                        out);
            av_packet_unref(packet.get());
        }
    }
    return out;
}

::testing::AssertionResult sameNals(const std::vector<std::string>& got,
                                    const std::vector<std::string>& want) {
    // Describes a unit by size and type, since its bytes would be unreadable in a message; an
    // empty unit has type -1.
    auto show = [](const std::string& nal) {
        std::string out =
            std::to_string(nal.size()) + " bytes, type " + std::to_string(nal.empty() ? -1 : nal[0] & 0x1F);
        return out;
    };
    // The shared length is compared first, so that the message names the first unit that differs
    // even when the counts differ too. The counts alone are reported only when one list is the
    // beginning of the other.
    const std::size_t common = std::min(got.size(), want.size());
    for (std::size_t i = 0; i < common; ++i)
        if (got[i] != want[i])
            return ::testing::AssertionFailure()
                   << "NAL unit " << i << " of " << got.size() << "/" << want.size()
                   << " differs: " << show(got[i]) << " against " << show(want[i]);
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " NAL units against " << want.size();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult cutAtGroups(const std::vector<std::string>& got,
                                       const std::vector<std::string>& want, int& cuts) {
    // Checks that got is want with stretches left out, where each gap must end at the start of a
    // group of pictures. Units may not go back or change. An end of got before the end of want is
    // accepted and not counted as a cut.
    cuts = 0;
    // Type 5 is a slice of an IDR picture, type 6 the SEI that may come before it.
    auto keyish = [&](std::size_t k) {
        const int type = want[k].empty() ? -1 : want[k][0] & 0x1F;
        return type == 5 || type == 6;
    };
    // A group starts where such a unit follows one of another type, so an SEI and its IDR slices
    // make one start. Types 6 5 1 1 6 5 1 give the starts 0 and 4.
    std::vector<std::size_t> starts = {0};
    for (std::size_t k = 1; k < want.size(); ++k)
        if (keyish(k) && !keyish(k - 1)) starts.push_back(k);
    std::size_t next = 0;  // the unit of want that follows the last one matched
    for (std::size_t at = 0; at < got.size(); ++at) {
        if (next < want.size() && got[at] == want[next]) {
            ++next;
            continue;
        }
        // The nearest later start with the same bytes is taken. With want as 6 5 1 1 6 5 1 and got
        // as 6 5 1 6 5 1, the fourth unit of got does not match want[3]; start 4 does, so there is
        // one cut and matching goes on at 5. A got that begins at a later group counts as a cut
        // too.
        const auto resumed = std::find_if(starts.begin(), starts.end(), [&](std::size_t start) {
            return start > next && want[start] == got[at];
        });
        if (resumed == starts.end())
            return ::testing::AssertionFailure()
                   << "NAL unit " << at << " of " << got.size()
                   << " neither follows the one before in the source nor begins a later group of pictures";
        ++cuts;
        next = *resumed + 1;
    }
    return ::testing::AssertionSuccess();
}

// The listing holds a descriptor of its own while it runs, and that one is counted each time, so
// only the difference between two calls has a meaning.
std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// The calling thread is in the count, so compare two calls rather than expect zero.
std::size_t runningThreads() {
    // A sanitizer's runtime starts a thread of its own at the first thread the process makes, and keeps it:
    // one thread made and joined here first puts it in every count, so only what the code leaves behind
    // shows.
    static const bool runtimeStarted = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)runtimeStarted;
    // A joined thread can still be listed for a moment: the join returns once the kernel has released the
    // thread's memory, before the task leaves the table. Such a task carries PF_EXITING in its flags and is
    // not counted, nor one gone since the listing.
    constexpr unsigned long kExiting = 0x4;  // PF_EXITING
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
        // The entries are named by thread id.
        const std::optional<testkit::ThreadStat> stat =
            testkit::threadStat(std::stoi(entry.path().filename().string()));
        if (stat && !(stat->flags & kExiting)) ++count;
    }
    return count;
}

// The kernel gives the value in units of 1024 bytes: 20480 becomes 20971520. The result is 0 when
// there is no such line.
std::size_t peakMemory() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            std::size_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
        // Skips the rest of the line, so that the next word read is again a key and not a value.
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// Call it before the work to be measured and peakMemory after it. The new peak starts from the
// memory resident now, not from zero, so take a reading right after the reset to compare with.
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";  // 5: the peak resident size begins again from now
}

}  // namespace mivuno::mediatest
