// Address list on the plain row-list port: decoding, parsing, import, de-duplication and export of a
// 200,000-entry provider M3U8 (5 % repeated addresses); the export of one channel of 40,000 sources; and
// "mivuno-cli list convert --dedupe" of a rich list with an option line per entry, its time and its peak
// memory against the file's size. Prints medians.
//   bench_address_list [ENTRIES] [RUNS] [MIVUNO_CLI]   (another mivuno-cli to compare with)
#include "addrlist/dedupe.h"
#include "addrlist/list_export.h"
#include "addrlist/list_import.h"
#include "addrlist/list_text.h"
#include "addrlist/m3u_list.h"
#include "addrlist/vector_row_list.h"
#include "bench_ports.h"
#include "bench_timing.h"
#include "list_generator.h"
#include "platform/files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>

using namespace mivuno;
using namespace mivuno::addrlist;

namespace {

// The plain list behind one lock, as a list owned by another thread would be: every call holds it whole, and
// the longest hold is recorded.
class LockedRows : public RowList {
  public:
    explicit LockedRows(std::vector<Channel> rows) : list_(std::move(rows)) {}
    int count() override {
        return held([&] { return list_.count(); });
    }
    // held stores its callable's result in a variable, which a void call cannot supply, so the
    // comma expression makes the lambda return 0 and the result is dropped here. deleteAll does
    // the same.
    void insertRows(int index, std::vector<Channel> rows) override {
        held([&] { return list_.insertRows(index, std::move(rows)), 0; });
    }
    std::vector<Channel> readRows(int first, int n) override {
        return held([&] { return list_.readRows(first, n); });
    }
    void deleteAll() override {
        held([&] { return list_.deleteAll(), 0; });
    }
    std::uint64_t revision() override {
        return held([&] { return list_.revision(); });
    }
    bool deleteAllIfUnchanged(std::uint64_t revision) override {
        return held([&] { return list_.deleteAllIfUnchanged(revision); });
    }
    // Read without taking the lock, so it belongs after the worker has called back, as in
    // runProfile.
    double longestHoldMs() const { return longest_; }

  private:
    // Runs f under the lock and returns its result. The update of longest_ happens before the lock
    // is released, so calls from several threads cannot lose a maximum.
    template <typename F>
    auto held(F f) -> decltype(f()) {
        std::lock_guard lock(mutex_);
        // Started after the lock is taken: time spent waiting for it is not part of a hold.
        auto start = std::chrono::steady_clock::now();
        auto result = f();
        longest_ = std::max(
            longest_,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        return result;
    }

    std::mutex mutex_;
    VectorRowList list_;
    double longest_ = 0;
};

// /dev/shm is memory-backed on Linux, which keeps disk speed out of the file timings. The process
// id separates benches running at once, and repeated calls in one process give the same path,
// recreating the folder if it was removed.
std::string scratchFolder() {
    std::string base =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string dir = base + "/mivuno-bench-list-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    return dir;
}

// The steps build on each other: the last timed decode leaves its text for the parse step, the
// last timed parse leaves its rows for de-duplication and formatting, and the last timed import
// leaves the list that is exported. Reordering them changes what the later ones measure.
void runProfile(int entries, int runs, bool rich) {
    const std::string bytes = bench::makeProviderM3u8(entries, 0.05, rich);
    const std::string dir = scratchFolder();
    const std::string m3u8 = dir + "/provider.m3u8";
    platform::writeWholeFile(m3u8, bytes);
    bench::StderrMessages messages;

    std::string text = decodeListText(bytes);
    std::vector<Channel> rows = parseM3uList(text).list.channels;
    // A copy, because de-duplication deletes rows and the later steps need the list with its
    // repeats.
    VectorRowList forCount(rows);
    dedupeThread(forCount);
    std::printf(
        "%s list: %d entries, %.1f MB of M3U8, %zu rows, %d after de-duplication; medians of %d runs\n",
        rich ? "rich" : "lean", entries, static_cast<double>(bytes.size()) / 1e6, rows.size(),
        forCount.count(), runs);
    // What the parsed list holds in memory: each channel's object and its one packed block, and the vector.
    std::size_t held = rows.capacity() * sizeof(Channel);
    std::size_t sources = 0, attributes = 0;
    for (const Channel& c : rows) {
        // The capacity term has counted the channel objects themselves, so this adds just what
        // lies outside them.
        held += c.heapBytes();
        sources += c.sourceCount();
        attributes += c.attributes().size();
    }
    std::printf(
        "  %zu sources, %zu attributes; the parsed list holds %.1f MB: %.2f x the file (goal <= 2.5 x)\n",
        sources, attributes, static_cast<double>(held) / 1e6,
        static_cast<double>(held) / static_cast<double>(bytes.size()));

    bench::report("decode (UTF-8 to code page 936)",
                  bench::medianMs(
                      runs, [&] { text = std::string(); }, [&] { text = decodeListText(bytes); }));
    // Emptying the vector in the untimed step destroys the previous run's channels there, not
    // inside the measurement. The new channels are a member of a temporary result, so they are
    // moved out and not copied.
    bench::report(
        "parse alone (M3U8 channels of the decoded text)",
        bench::medianMs(
            runs, [&] { rows = std::vector<Channel>(); }, [&] { rows = parseM3uList(text).list.channels; }),
        "<= 60 ms");
    bench::report("parse with decoding",
                  bench::medianMs(
                      runs, [&] { rows = std::vector<Channel>(); },
                      [&] { rows = parseM3uList(decodeListText(bytes)).list.channels; }));

    // Emptied before each run, as the import would otherwise add to the rows of the run before.
    VectorRowList imported;
    bench::report(
        "import of the file into the plain port (read, decode, parse, insert)",
        bench::medianMs(
            runs, [&] { imported.deleteAll(); }, [&] { importListFiles(imported, {m3u8}, messages); }));

    // Each run needs the repeats back, so the untimed step makes a new copy of the parsed rows.
    VectorRowList plain;
    bench::report("de-duplication on the plain port, one thread",
                  bench::medianMs(
                      runs, [&] { plain = VectorRowList(rows); }, [&] { dedupeThread(plain); }));

    // The maximum over the runs, not a median. It is kept out here because each run makes a new
    // LockedRows whose own maximum starts at 0.
    double longest = 0;
    std::shared_ptr<LockedRows> locked;
    DedupeWorker worker;
    bench::report("de-duplication by the worker, the list behind a lock",
                  bench::medianMs(
                      runs, [&] { locked = std::make_shared<LockedRows>(rows); },
                      [&] {
                          // The worker reports through a callback, so the promise turns its work
                          // into a step that blocks until it is done. The wait also keeps the
                          // promise, captured by reference, in scope until the callback has set
                          // it.
                          std::promise<void> done;
                          worker.start(locked, [&done](bool) { done.set_value(); });
                          done.get_future().wait();
                          longest = std::max(longest, locked->longestHoldMs());
                      }),
                  "<= 500 ms");
    bench::report("  the longest the worker held the list at a time", longest, "<= 50 ms");

    std::string formatted;
    bench::report("export formatting alone (M3U8 bytes)",
                  bench::medianMs(
                      runs, [&] { formatted = std::string(); },
                      [&] {
                          formatted = formatM3u8List(ChannelList{{}, rows});
                      }));
    for (const char* name : {"/export.m3u8", "/export.txt"}) {
        std::string path = dir + name;
        // name + 1 skips the leading slash, and cutting dir at its last slash gives the parent:
        // "/dev/shm/mivuno-bench-list-12" is shown as "/dev/shm".
        std::string what =
            std::string("export to ") + (name + 1) + " (file in " + dir.substr(0, dir.rfind('/')) + ")";
        // The empty prepare function is skipped by medianMs. Runs after the first write to a path
        // that already exists.
        bench::report(what.c_str(),
                      bench::medianMs(runs, {}, [&] { exportListTo(imported, path, messages); }),
                      "<= 300 ms");
    }
    std::filesystem::remove_all(dir);
}

// The export of one channel of many sources: each source is an entry of its own in M3U.
void runManySources(int sources, int runs) {
    // The constructor supplies source 0, so the loop starts at 1: for 40,000 sources it adds
    // numbers 1 to 39,999.
    Channel c("Same", "http://h/0.m3u8");
    c.setGroup("G");
    c.addAttribute("tvg-id", "x");
    for (int i = 1; i < sources; ++i)
        c.addSource(Source{"http://h/" + std::to_string(i) + ".m3u8", {}, {}, {}});
    // Built once, outside the timing, and only read by the runs.
    const ChannelList list{{}, {c}};
    std::string formatted;
    std::printf("one channel of %d sources\n", sources);
    bench::report("export formatting alone (M3U8 bytes)",
                  bench::medianMs(
                      runs, [&] { formatted = std::string(); }, [&] { formatted = formatM3u8List(list); }),
                  "linear in the sources");
}

// Travels through a pipe as raw bytes between two processes of the same program, so it must stay
// trivially copyable, without strings or pointers. The default status of -1 makes an unfilled
// result count as a failure.
struct ChildRun {
    double ms = 0;
    long peakKiB = 0;
    int status = -1;
};

// Runs the program with its arguments and waits for it: its wall-clock time and its peak resident memory.
// The peak a child reports counts the memory of the process it was started from (the kernel carries the
// high-water mark across the exec), so a small launcher process made at the bench's start runs it.
class Launcher {
  public:
    // If a pipe cannot be made, both descriptors stay at -1 and run() returns a failed result
    // without trying to write.
    explicit Launcher(std::vector<std::string> args) {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            // serve returns once the parent closes its end of the pipe. _exit then ends the
            // launcher without running the destructors or flushing the stdio buffers it copied
            // from the bench.
            serve(args, toChild[0], fromChild[1]);
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        to_ = toChild[1];
        from_ = fromChild[0];
    }
    // Closing to_ gives the launcher end of file, which ends its loop. It must come before
    // waitpid, or both processes would wait for each other.
    ~Launcher() {
        if (to_ >= 0) ::close(to_);
        if (from_ >= 0) ::close(from_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    // One byte asks for one run, and one ChildRun comes back. A short or failed transfer gives the
    // default result, with status -1.
    ChildRun run() {
        ChildRun r;
        char go = 'g';
        if (to_ < 0 || ::write(to_, &go, 1) != 1 || ::read(from_, &r, sizeof r) != sizeof r) return {};
        return r;
    }

  private:
    // The pointers refer to the strings in args, which must outlive the loop. The array is built
    // before any fork, so the child goes straight to its redirection and exec.
    static void serve(const std::vector<std::string>& args, int in, int out) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        char go;
        while (::read(in, &go, 1) == 1) {
            ChildRun r;
            // Taken before the fork, so process creation and program loading count as part of the
            // run.
            const auto start = std::chrono::steady_clock::now();
            const pid_t child = ::fork();
            if (child == 0) {
                // Keeps the program's output out of the bench's figures, while its stderr stays
                // visible. Status 127 reports that the exec itself failed.
                const int null = ::open("/dev/null", O_WRONLY);
                ::dup2(null, 1);
                ::execv(argv[0], argv.data());
                ::_exit(127);
            }
            int status = 0;
            rusage usage{};
            // wait4 gives the usage of this one child, with ru_maxrss in KiB on Linux. A child
            // ended by a signal has no exit code and is reported as -1.
            if (child > 0 && ::wait4(child, &status, 0, &usage) == child) {
                r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                r.peakKiB = usage.ru_maxrss;
            }
            r.ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (::write(out, &r, sizeof r) != sizeof r) return;
        }
    }

    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
};

// The file name must match the input path given to the Launcher in main, since the command was
// fixed there before this file existed.
void runConvert(int entries, int runs, const std::string& dir, Launcher& launcher) {
    const std::string bytes = bench::makeProviderM3u8(entries, 0.05, true, 7, true);
    platform::writeWholeFile(dir + "/convert-in.m3u8", bytes);
    std::printf("mivuno-cli list convert --dedupe of %d rich entries with an option line each, %.1f MB\n",
                entries, static_cast<double>(bytes.size()) / 1e6);
    std::vector<double> times;
    long peak = 0;
    for (int i = 0; i < runs; ++i) {
        ChildRun r = launcher.run();
        // A failure ends the loop, but the runs that finished before it are still reported.
        if (r.status != 0) {
            std::printf("  the run failed (exit %d)\n", r.status);
            break;
        }
        times.push_back(r.ms);
        peak = std::max(peak, r.peakKiB);
    }
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        // With 5 runs the index is 2, the third smallest time.
        bench::report("the whole run (read, decode, parse, de-duplicate, format, write)",
                      times[times.size() / 2], "<= 400 ms");
        // KiB times 1024 gives bytes, and dividing by 1e6 gives the same decimal megabytes as the
        // file size above.
        std::printf("  peak resident memory %.1f MB: %.2f x the file (goal <= 2.5 x)\n",
                    static_cast<double>(peak) * 1024 / 1e6,
                    static_cast<double>(peak) * 1024 / static_cast<double>(bytes.size()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int entries = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    const std::string cli = argc > 3 ? argv[3] : MIVUNO_CLI;
    // Made first, while this process is still small (see Launcher).
    const std::string convertDir = scratchFolder() + "-convert";
    // A sibling of the scratch folder and not inside it, because runProfile removes that folder
    // with its contents at its end.
    std::filesystem::create_directories(convertDir);
    Launcher launcher({cli, "list", "convert", convertDir + "/convert-in.m3u8", "--dedupe", "-o",
                       convertDir + "/out.m3u8"});
    runProfile(entries, runs, true);
    runProfile(entries, runs, false);
    runManySources(40000, std::min(runs, 3));
    std::printf("(%s)\n", cli.c_str());
    runConvert(entries, std::min(runs, 5), convertDir, launcher);
    std::filesystem::remove_all(convertDir);
    return 0;
}
