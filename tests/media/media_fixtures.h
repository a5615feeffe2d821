// Media for the bridge's tests, made at test time by the ffmpeg program into a temporary folder, and the
// judging of a pipeline's output through the FFmpeg libraries.
#pragma once

#include "child_process.h"
#include "media/pipeline.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mivuno::mediatest {

// Runs ffmpeg with these arguments (after "-v error -y"), waiting at most 60 s; true when it made the file.
bool makeWithFfmpeg(const std::vector<std::string>& arguments);

// The fixtures, made once per test program into one folder: a few seconds of lavfi testsrc and sine.
struct Fixtures {
    std::string folder;
    std::string mkvH264Aac;  // 320x240 H.264 + AAC stereo in Matroska, 3 s
    std::string mkvH264Ac3;  // H.264 + AC3 5.1 in Matroska, 3 s
    std::string mkvHevcAac;  // HEVC + AAC in Matroska, 4 s
    // seg0.ts .. seg5.ts (320x240 H.264 + AAC, 1 s each) and index.m3u8; low0.ts .. and low.m3u8 the same at
    // 160x120; tall0.ts .. and tall.m3u8 are 2 s at 1280x720; master.m3u8 lists
    // the three. aes.m3u8 is the 320x240 HLS again with its segments (aes0.ts ..) AES-128 encrypted by
    // the key aes.key it names; stream.mpd is mkvH264Aac as DASH (its segments dinit-*.m4s, dchunk-*.m4s).
    std::string hlsFolder;
    std::string notMedia;   // a text file
    std::string truncated;  // the first 700 bytes of mkvH264Aac
    bool made = false;
};
const Fixtures& fixtures();

// Films with several audio and subtitle tracks (1 s, 160x120 H.264), made once per test program into a
// folder of their own.
struct TrackFixtures {
    // Matroska: AAC stereo "eng" titled "Main", marked default; AAC 5.1 "chi" titled "国语<TAB>5.1"; SubRip
    // "eng"; ASS "chi" titled "简体", forced; WebVTT without a language, its title kLongTitle.
    std::string mkv;
    // MP4: AAC mono "jpn" (the muxer marks the first audio default) and "eng"; mov_text "chi", default.
    std::string mp4;
    bool made = false;
};
const TrackFixtures& trackFixtures();
// 300 times "字" (900 bytes of UTF-8): longer than a probe keeps of a title.
std::string longTitle();

// Everything the pipeline writes, until it ends (at most about 60 s).
std::string collect(media::Pipeline& pipeline);

struct Judged {
    bool opened = false;
    std::string format;               // the demuxer's name
    std::vector<std::string> codecs;  // per stream
    int channels = 0;                 // of the first audio stream
    int videoProfile = -1;
    int videoLevel = -1;
    int width = 0;
    int height = 0;
    int decodeErrors = 0;
    bool continuous = true;         // every stream's DTS rises and never jumps by more than 2 s
    bool rising = true;             // every stream's DTS rises (it may jump ahead)
    double firstVideoSeconds = -1;  // the first video packet's time
    std::size_t videoPackets = 0;
    std::vector<std::string> videoNals;  // every video NAL unit but AUD, SPS and PPS, in order
};
// Reads the bytes (written into the fixtures' folder under name) back through libavformat and decodes every
// packet.
Judged judge(const std::string& bytes, const std::string& name);

// The video NAL units (but AUD, SPS and PPS) of a file's first video stream, in order, for each of the files.
std::vector<std::string> sourceVideoNals(const std::vector<std::string>& files);

// Whether two lists of NAL units are equal; where not, says at which unit and how (never the bytes whole).
::testing::AssertionResult sameNals(const std::vector<std::string>& got,
                                    const std::vector<std::string>& want);

// Whether got is the source's video units want in their order but for cuts: after each cut, got goes on at
// the start of a later group of pictures (an IDR picture, or the SEI before it). Where not, says where; cuts
// is told how many there are.
::testing::AssertionResult cutAtGroups(const std::vector<std::string>& got,
                                       const std::vector<std::string>& want, int& cuts);

// Descriptors and threads of this process right now (a thread that is exiting is not counted).
std::size_t openDescriptors();
std::size_t runningThreads();

// The most memory this process has held since the last resetPeakMemory() (bytes resident, the kernel's high
// water mark); 0 when it cannot be read.
std::size_t peakMemory();
void resetPeakMemory();

}  // namespace mivuno::mediatest
