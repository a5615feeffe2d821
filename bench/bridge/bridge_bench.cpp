// bridge_bench: each path of the bridge beside the ffmpeg program doing the same work. Both run as a child of
// this program writing the MPEG-TS to a pipe that this program reads and drops; CPU time and peak RSS come
// from wait4, the first byte from the pipe. "bridge_bench --pipe PATH SOURCE [START_MS] [THREADS]" is the
// child that runs our pipeline; "bridge_bench --seek HEVC" measures only the Seek in a running transcode;
// "bridge_bench --segments MKV HEVC" only the HLS output (in this process: the time to the first segment and
// the segments made a second for a player that fetches each at once).
#include "child_process.h"
#include "media/bridge_feed.h"
#include "media/hls_segments.h"
#include "media/pipeline.h"
#include "media/probe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace media = mivuno::media;
using Clock = std::chrono::steady_clock;

namespace {

// The child side of measure(): main has made sure that the path and the source are there. The exit
// status is how a failure reaches the parent, so it is 0 only when the pipeline ended as done.
int runPipe(int argc, char** argv) {
    const std::string path = argv[2];
    media::PipelineSetup setup;
    setup.source.address = argv[3];
    if (argc > 4) setup.start = std::chrono::milliseconds(std::atol(argv[4]));
    if (argc > 5) setup.videoThreads = std::atoi(argv[5]);
    // The two flags follow the streams being transcoded, video first and then audio: "video" sets
    // the first, "audio" the second and "full" both.
    if (path == "relay") setup.decision = {media::Path::relay, false, false};
    if (path == "remux") setup.decision = {media::Path::remux, false, false};
    if (path == "audio") setup.decision = {media::Path::audioTranscode, false, true};
    if (path == "video") setup.decision = {media::Path::videoTranscode, true, false};
    if (path == "full") setup.decision = {media::Path::videoTranscode, true, true};
    media::Pipeline pipeline(setup);
    pipeline.start();
    std::vector<std::uint8_t> chunk(256 * 1024);
    for (;;) {
        std::size_t got = 0;
        // A read that times out after a second with nothing leaves got at 0, so the write loop is
        // skipped and the read tried again. Only the ended status leaves the loop.
        const auto status = pipeline.read(chunk.data(), chunk.size(), std::chrono::milliseconds(1000), got);
        if (status == media::StreamBuffer::ReadStatus::ended) break;
        // A pipe may take less than it is offered. If 65,536 of 262,144 bytes are taken, the next
        // write starts at 65,536 with 196,608 left.
        for (std::size_t at = 0; at < got;) {
            const ssize_t n = write(1, chunk.data() + at, got - at);
            if (n <= 0) return 1;
            at += std::size_t(n);
        }
    }
    pipeline.stop();
    // Ended on the reading side says that no more bytes come; end() tells a completed run from a
    // failed one.
    if (pipeline.end() != media::PipelineEnd::done) {
        std::fprintf(stderr, "pipeline: %s\n", media::failureText(pipeline.failure()).c_str());
        return 1;
    }
    return 0;
}

// ok starts false, so a Run returned early, for instance when no pipe could be made, is marked as
// failed in its row.
struct Run {
    bool ok = false;
    double wall = 0;       // s
    double cpu = 0;        // s, user + system
    double firstByte = 0;  // ms
    long rssKiB = 0;
    std::uint64_t bytes = 0;
};

// Starts the command with its stdout on a pipe, drains the pipe to its end and then collects the
// child. Waiting before draining would hang as soon as the child filled the pipe.
Run measure(const std::vector<std::string>& argv) {
    Run r;
    int out[2];
    if (pipe(out) != 0) return r;
    // Taken before the fork, so the first-byte and wall times include starting the program, for
    // our child and ffmpeg alike.
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // Once stdout refers to the pipe, the original descriptors are closed, which leaves stdout
        // as the child's one write end.
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        // Messages of the child are dropped, so a failure shows through its exit status or a lack
        // of output.
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // Searches PATH for a bare name such as "ffmpeg"; a name with a slash is used as a path.
        execvp(args[0], args.data());
        _exit(127);
    }
    // While the parent held a write end itself, its read would never see the end of the stream.
    close(out[1]);
    std::vector<char> chunk(1 << 20);
    bool first = true;
    for (;;) {
        const ssize_t n = read(out[0], chunk.data(), chunk.size());
        if (n <= 0) break;
        // Stamped when the first non-empty read returns, whatever its size.
        if (first) {
            r.firstByte = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            first = false;
        }
        r.bytes += std::uint64_t(n);
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    // The usage covers the child with its threads and any children it has waited for itself.
    wait4(pid, &status, 0, &usage);
    r.wall = std::chrono::duration<double>(Clock::now() - start).count();
    // Seconds and microseconds are summed apart: 1 s 700,000 us of user time and 0 s 500,000 us of
    // system time give 1 + 1.2 = 2.2 s.
    r.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.rssKiB = usage.ru_maxrss;
    // A program that exits with 0 but wrote nothing counts as failed too.
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && r.bytes > 0;
    return r;
}

// The run of least CPU time of count runs (the short copies are measured so, to keep the machine's noise
// out).
Run best(const std::vector<std::string>& argv, int count) {
    // The first run is kept even if it failed, until a successful one replaces it: a failure, then
    // 0.50, 0.42 and 0.47 s, keeps 0.42. The Run is kept whole, so its wall time and memory belong
    // to that same run and are not minima of their own.
    Run kept = measure(argv);
    for (int i = 1; i < count; ++i) {
        const Run next = measure(argv);
        if (next.ok && (!kept.ok || next.cpu < kept.cpu)) kept = next;
    }
    return kept;
}

// A Seek as the session makes it: a feed transcodes the file and is read (as a TV plays) until some bytes
// came, then is restarted at the time; the milliseconds from the Seek to the first byte of the new pipeline.
double seekToFirstByte(const std::string& file, std::chrono::milliseconds at) {
    // Returns -1 when the feed does not begin, refuses the Seek, ends early or stays without bytes
    // for too long.
    media::PipelineSetup setup;
    setup.source.address = file;
    setup.decision = {media::Path::videoTranscode, true, false};
    setup.videoThreads = 4;
    media::PipelineFeed feed(setup, false, std::nullopt);
    if (!feed.begin(std::nullopt)) return -1;
    std::vector<std::uint8_t> chunk(256 * 1024);
    std::size_t before = 0;
    // Reads 2 MiB first, so that the transcode is well under way. Only reads that came back
    // waiting count towards the limit of 200, about 20 s at 100 ms each.
    for (int waits = 0; before < 2 * 1024 * 1024 && waits < 200;) {
        std::size_t got = 0;
        const auto status = feed.read(chunk.data(), chunk.size(), std::chrono::milliseconds(100), got);
        if (status == mivuno::server::BridgeFeed::Read::ended) return -1;
        if (status == mivuno::server::BridgeFeed::Read::waiting) ++waits;
        before += got;
    }
    // Started before the call, so the time seek() itself takes is part of the result.
    const auto start = Clock::now();
    if (!feed.seek(at)) return -1;
    for (int waits = 0; waits < 200;) {
        std::size_t got = 0;
        const auto status = feed.read(chunk.data(), chunk.size(), std::chrono::milliseconds(100), got);
        if (status == mivuno::server::BridgeFeed::Read::bytes)
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (status == mivuno::server::BridgeFeed::Read::ended) return -1;
        ++waits;
    }
    return -1;
}

// The HEVC has key frames at 0 and 10 s: a Seek to 10 s starts at one, a Seek to 9 s decodes 9 s first.
void seekRows(const std::string& hevc) {
    // A measurement that failed is printed as -1 ms.
    for (const int at : {10000, 9000})
        std::printf("%-34s first byte %.0f ms after the Seek to %d s (goal <= 1500 ms)\n",
                    "Seek in a running transcode", seekToFirstByte(hevc, std::chrono::milliseconds(at)),
                    at / 1000);
}

// The pipeline writing HLS segments (default limits: 4 s segments, the writer up to 4 ahead of the player)
// and a player that fetches each segment as soon as it is complete.
struct SegmentRun {
    bool ok = false;
    double first = 0;      // ms from the start to the first complete segment
    double perSecond = 0;  // segments made a second over the whole run
    std::uint64_t count = 0;
};

// The store is shared: the pipeline fills it while this loop acts as the player. r.count is both
// the number of segments fetched and the index of the next one, so after segments 0, 1 and 2 it is
// 3 and the loop waits for segment 3.
SegmentRun segmented(const std::string& file, media::Decision decision) {
    SegmentRun r;
    auto store = std::make_shared<media::SegmentStore>(false);
    media::Pipeline pipeline(
        {.source = {file, "", ""}, .decision = decision, .videoThreads = 4, .segments = store});
    const auto start = Clock::now();
    if (!pipeline.start()) return r;
    while (store->waitForSegment(r.count, std::chrono::seconds(60)) && store->segment(r.count)) {
        // The post-increment compares the old value, so the time is taken for segment 0 alone
        // while each segment is counted.
        if (r.count++ == 0) r.first = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    // The loop also stops when a wait runs out, so the pipeline is given time to finish before
    // end() is asked how it went.
    pipeline.waitForEnd(std::chrono::seconds(60));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    r.perSecond = wall > 0 ? double(r.count) / wall : 0;
    r.ok = pipeline.end() == media::PipelineEnd::done && r.count > 0;
    return r;
}

void segmentRows(const std::string& mkv, const std::string& hevc) {
    // Both measurements run here, one after the other, while the array is filled; the rows are
    // printed afterwards.
    const std::pair<const char*, SegmentRun> runs[] = {
        {"HLS segments, remux MKV 1080p", segmented(mkv, {media::Path::remux, false, false})},
        {"HLS segments, transcode HEVC 1080p", segmented(hevc, {media::Path::videoTranscode, true, false})},
    };
    // Each segment is taken as 4 s of media: 25 segments a second would be 100x real time.
    for (const auto& [what, r] : runs)
        std::printf(
            "%-34s first segment %6.0f ms after start, %6.1f segments/s (4 s each: %.1fx real time), "
            "%llu segments%s\n",
            what, r.first, r.perSecond, 4 * r.perSecond, static_cast<unsigned long long>(r.count),
            r.ok ? "" : "  [the run failed]");
}

// -nostdin keeps ffmpeg from reading the terminal, and -y lets it overwrite without asking. A
// missing exit status counts as a failure, just as a nonzero one does.
bool make(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    mivuno::testkit::ChildProcess child(argv);
    const auto status = child.wait(600000);
    return status && *status == 0;
}

// The caller works out the ratio, ours over ffmpeg's, so below 1 means less CPU time than ffmpeg.
// Figures of a failed run are still printed, with a mark at the end of the row.
void row(const char* what, const Run& ours, const Run& theirs, const char* goal, double ratio) {
    std::printf(
        "%-34s ours: cpu %6.2f s wall %6.2f s rss %6.1f MB first %6.0f ms | ffmpeg: cpu %6.2f s wall %6.2f s "
        "rss %6.1f MB first %6.0f ms | ratio %.2f (goal %s)%s\n",
        what, ours.cpu, ours.wall, ours.rssKiB / 1024.0, ours.firstByte, theirs.cpu, theirs.wall,
        theirs.rssKiB / 1024.0, theirs.firstByte, ratio, goal,
        ours.ok && theirs.ok ? "" : "  [a run failed]");
}

}  // namespace

int main(int argc, char** argv) {
    // Comes first because measure() starts this same program again with --pipe; that child must
    // return here and not go on to make media of its own.
    if (argc >= 4 && std::strcmp(argv[1], "--pipe") == 0) return runPipe(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--seek") == 0) {  // the Seek rows alone, on a 1080p HEVC file
        seekRows(argv[2]);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--segments") == 0) {  // the HLS rows alone
        segmentRows(argv[2], argv[3]);
        return 0;
    }
    const std::string self = argv[0];
    mivuno::testkit::TempDir folder("mivuno-bridge-bench");
    const std::string dir = folder.path();
    const std::vector<std::string> hd = {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25"};
    const std::vector<std::string> tone = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"};
    // Takes its first list by value and appends to that copy, so calls can be nested and shared
    // lists such as ff and ts stay unchanged.
    auto with = [&](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::printf("making the media (1080p, ffmpeg) in %s ...\n", dir.c_str());
    // Shows the line before the long encodes even when stdout is a file or a pipe and thus fully
    // buffered.
    std::fflush(stdout);
    const std::string hls = dir + "/hls", mkv = dir + "/h264_aac.mkv", ac3 = dir + "/h264_ac3.mkv",
                      hevc = dir + "/hevc.mkv";
    std::system(("mkdir -p " + hls).c_str());
    // At 25 frames a second, -g 50 puts key frames at most 2 s apart, so HLS segments of 4 s can
    // be cut on one. The 20 s stream makes about five, and list size 0 keeps them all in the
    // playlist.
    const std::vector<std::string> h264 = {"-c:v", "libx264", "-preset", "veryfast",
                                           "-b:v", "5M",      "-g",      "50"};
    bool ok = make(with(with(with(hd, tone), h264), {"-t", "20", "-c:a", "aac", "-f", "hls", "-hls_time", "4",
                                                     "-hls_list_size", "0", hls + "/index.m3u8"}));
    // The && skips the remaining encodes once one has failed.
    ok = ok && make(with(with(with(hd, tone), h264), {"-t", "60", "-c:a", "aac", mkv}));
    ok = ok && make(with(with(with(hd, tone), h264), {"-t", "30", "-c:a", "ac3", "-ac", "6", ac3}));
    // No key-frame interval is set, so x265's default of 250 frames applies, 10 s at this rate.
    // The Seek rows depend on it, as they start at and just before the key frame at 10 s.
    ok = ok &&
         make(with(with(hd, tone), {"-t", "15", "-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                                    "log-level=none", "-b:v", "5M", "-c:a", "aac", hevc}));
    if (!ok) {
        std::fprintf(stderr, "ffmpeg could not make the media\n");
        return 1;
    }
    // The HLS from a loopback web server.
    mivuno::testkit::ChildProcess web(
        {"python3", "-m", "http.server", "--bind", "127.0.0.1", "--directory", hls, "18931"});
    // Polls until the server answers with a playable list, at most 50 times with 0.1 s between the
    // tries, because the server needs a moment to start listening.
    for (int i = 0; i < 50; ++i) {
        if (media::probeSource({"http://127.0.0.1:18931/index.m3u8", "", ""}).ok) break;
        usleep(100000);
    }
    const std::string url = "http://127.0.0.1:18931/index.m3u8";
    const std::vector<std::string> ts = {"-f", "mpegts", "pipe:1"};
    std::vector<std::string> ff = {"ffmpeg", "-nostdin", "-v", "error"};

    std::printf("\n");
    const Run relayOurs = best({self, "--pipe", "relay", url}, 5);
    const Run relayTheirs =
        measure(with(with(ff, {"-i", url, "-map", "0:v:0", "-map", "0:a:0", "-c", "copy"}), ts));
    row("relay 1080p HLS 5 Mb/s (20 s)", relayOurs, relayTheirs, "cpu <= 1.2",
        relayOurs.cpu / relayTheirs.cpu);
    std::printf("%-34s rss %.1f MB (goal <= 48 MB), first byte %.0f ms after start (ffmpeg %.0f ms)\n", "",
                relayOurs.rssKiB / 1024.0, relayOurs.firstByte, relayTheirs.firstByte);

    const Run remuxOurs = best({self, "--pipe", "remux", mkv}, 5);
    const Run remuxTheirs =
        measure(with(with(ff, {"-i", mkv, "-map", "0:v:0", "-map", "0:a:0", "-c", "copy"}), ts));
    row("remux MKV 1080p H.264+AAC (60 s)", remuxOurs, remuxTheirs, "cpu <= 1.1",
        remuxOurs.cpu / remuxTheirs.cpu);
    // 60.0 is the length of the file made with "-t 60" above: a wall time of 0.5 s gives 120x. The
    // two must be changed together, as must the 15.0 of the HEVC row.
    std::printf("%-34s %.0fx real time (goal >= 100x), ffmpeg %.0fx\n", "", 60.0 / remuxOurs.wall,
                60.0 / remuxTheirs.wall);

    const Run audioOurs = best({self, "--pipe", "audio", ac3}, 5);
    const Run audioTheirs = best(with(with(ff, {"-i", ac3, "-map", "0:v:0", "-map", "0:a:0", "-c:v", "copy",
                                                "-c:a", "aac", "-ac", "2", "-b:a", "192k"}),
                                      ts),
                                 5);
    // THREADS follows START_MS on the command line, so the start of 0 must be written out to pass
    // the 4. Using the AC3 file again lets the audio path be compared with a full transcode of the
    // same media.
    const Run fullOurs = measure({self, "--pipe", "full", ac3, "0", "4"});
    const Run fullTheirs = measure(
        with(with(ff, {"-i",   ac3,       "-map",    "0:v:0",    "-map",       "0:a:0", "-threads", "4",
                       "-c:v", "libx264", "-preset", "veryfast", "-profile:v", "high",  "-level",   "4.1",
                       "-c:a", "aac",     "-ac",     "2",        "-b:a",       "192k"}),
             ts));
    row("audio transcode AC3 5.1 (30 s)", audioOurs, audioTheirs, "vs ffmpeg",
        audioOurs.cpu / audioTheirs.cpu);
    std::printf(
        "%-34s cpu %.1f %% of our full transcode (%.2f s), %.1f %% of ffmpeg's (%.2f s) (goal <= 15 %%)\n",
        "", 100.0 * audioOurs.cpu / fullOurs.cpu, fullOurs.cpu, 100.0 * audioOurs.cpu / fullTheirs.cpu,
        fullTheirs.cpu);

    const Run videoOurs = measure({self, "--pipe", "video", hevc, "0", "4"});
    const Run videoTheirs = measure(
        with(with(ff, {"-i", hevc, "-map", "0:v:0", "-map", "0:a:0", "-threads", "4", "-c:v", "libx264",
                       "-preset", "veryfast", "-profile:v", "high", "-level", "4.1", "-c:a", "copy"}),
             ts));
    row("video transcode HEVC 1080p (15 s)", videoOurs, videoTheirs, "cpu <= 1.05",
        videoOurs.cpu / videoTheirs.cpu);
    std::printf("%-34s %.2fx real time with 4 threads (goal >= 1.0x), ffmpeg %.2fx\n", "",
                15.0 / videoOurs.wall, 15.0 / videoTheirs.wall);

    // Starts a new process at 10 s, so program start-up is included, unlike in seekRows, which
    // restarts a feed already running in this process. For ffmpeg, -ss stands before -i and so
    // seeks in the input, without decoding the first 10 s.
    const Run seekOurs = measure({self, "--pipe", "video", hevc, "10000", "4"});
    const Run seekTheirs =
        measure(with(with(ff, {"-ss", "10", "-i", hevc, "-map", "0:v:0", "-map", "0:a:0", "-threads", "4",
                               "-c:v", "libx264", "-preset", "veryfast", "-c:a", "copy"}),
                     ts));
    std::printf(
        "%-34s first byte %.0f ms after the restart at 10 s (goal <= 1500 ms), ffmpeg -ss %.0f ms%s\n",
        "seek in a transcoded HEVC", seekOurs.firstByte, seekTheirs.firstByte,
        seekOurs.ok && seekTheirs.ok ? "" : "  [a run failed]");
    seekRows(hevc);
    segmentRows(mkv, hevc);
    web.stop(2000);
    return 0;
}
