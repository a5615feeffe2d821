// mivuno-cli list check: which sources of the channels of list files answer as a player needs them, a line
// per source in list order, and optionally the list without its dead sources (and without the channels that
// have none left) written to a file.
#include "addrlist/channel.h"
#include "addrlist/list_export.h"
#include "addrlist/list_import.h"
#include "addrlist/list_reader.h"
#include "addrlist/vector_row_list.h"
#include "check/channel_check.h"
#include "check/check_tally.h"
#include "check/source_rank.h"
#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/verbs.h"
#include "media/source_input.h"
#include "platform/terminal.h"
#include "platform/text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace mivuno::cli {

namespace {

using namespace mivuno::addrlist;
using Clock = std::chrono::steady_clock;

constexpr const char* kVerb = "mivuno-cli list check";
// The longest time-out accepted, in seconds: a day is far beyond any channel worth waiting for.
constexpr double kMaxTimeoutSeconds = 86400;
// The bar on a terminal is drawn again at most this often.
constexpr auto kBarInterval = std::chrono::milliseconds(100);

struct Arguments {
    std::vector<std::string> inputs;
    check::CheckOptions options;
    std::optional<std::string> output;
    bool inPlace = false;  // OUT may be one of the INs
    bool sort = false;     // OUT has each channel's sources best first
};

// Reads a whole number from 1 to kMaxParallel for option name; nullopt after a message.
std::optional<int> connectionCount(const std::string& name, const std::string& value) {
    const std::optional<long> n = wholeNumberIn(value.c_str(), 1, check::kMaxParallel);
    if (!n) {
        std::fprintf(stderr, "%s: %s takes a whole number from 1 to %d\n", kVerb, name.c_str(),
                     check::kMaxParallel);
        return std::nullopt;
    }
    return static_cast<int>(*n);
}

// Reads the options; nullopt (after a message) when they are not usable.
std::optional<Arguments> parseArguments(int argc, char** argv) {
    Arguments a;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--insecure" || arg == "--in-place" || arg == "--sort") {
            (arg == "--insecure" ? a.options.insecure : arg == "--sort" ? a.sort : a.inPlace) = true;
        } else if (arg == "--no-throughput") {
            a.options.throughput = false;
        } else if (arg == "--parallel" || arg == "--per-host" || arg == "--timeout" ||
                   arg == "--user-agent" || arg == "--cacert" || arg == "-o") {
            if (!hasValue) {
                std::fprintf(stderr, "%s: %s needs a value\n", kVerb, arg.c_str());
                return std::nullopt;
            }
            std::string value = argv[++i];
            if (arg == "--parallel" || arg == "--per-host") {
                const std::optional<int> n = connectionCount(arg, value);
                if (!n) return std::nullopt;
                (arg == "--parallel" ? a.options.parallel : a.options.perHost) = *n;
            } else if (arg == "--timeout") {
                char* end = nullptr;
                double s = std::strtod(value.c_str(), &end);
                if (value.empty() || *end != '\0' || !(s > 0) || s > kMaxTimeoutSeconds) {
                    std::fprintf(stderr, "%s: --timeout takes seconds above 0, at most %.0f\n", kVerb,
                                 kMaxTimeoutSeconds);
                    return std::nullopt;
                }
                a.options.timeoutMs = std::max(1, static_cast<int>(std::lround(s * 1000)));
            } else if (arg == "--user-agent") {
                // A line break would end the header and start another one of the user's making.
                if (!media::isSafeHeaderValue(value)) {
                    std::fprintf(stderr, "%s: --user-agent holds a control character\n", kVerb);
                    return std::nullopt;
                }
                a.options.userAgent = value;
            } else if (arg == "--cacert") {
                // Settled here: an unreadable file would make every HTTPS source look dead.
                if (!std::ifstream(value, std::ios::binary).is_open() ||
                    std::filesystem::is_directory(value)) {
                    std::fprintf(stderr, "%s: --cacert: cannot read %s\n", kVerb, value.c_str());
                    return std::nullopt;
                }
                a.options.caFile = value;
            } else {
                if (a.output) {
                    std::fprintf(stderr, "%s: -o given twice\n", kVerb);
                    return std::nullopt;
                }
                a.output = value;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "%s: unknown option %s\n", kVerb, arg.c_str());
            return std::nullopt;
        } else {
            a.inputs.push_back(arg);
        }
    }
    if (a.inputs.empty()) {
        std::fprintf(stderr, "%s: no list file given\n", kVerb);
        return std::nullopt;
    }
    // OUT is refused before anything is checked, as list convert refuses it.
    if (a.output && listKindOf(*a.output) == ListKind::none) {
        std::fprintf(stderr, "%s: OUT must end in \".txt\" or \".m3u8\": %s\n", kVerb, a.output->c_str());
        return std::nullopt;
    }
    return a;
}

// Whether OUT can be written, found without network work. OUT is written as a new file beside the file it
// names (a link followed) that then takes its place, so such a file is made there and removed again. False
// after a message.
bool outputWritable(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target = path;
    if (fs::is_symlink(target, ec)) target = fs::weakly_canonical(target, ec);
    if (fs::is_directory(target, ec)) {
        std::fprintf(stderr, "%s: cannot write %s: it is a folder\n", kVerb, path.c_str());
        return false;
    }
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    // A name no file has: nothing of the user's is touched.
    fs::path probe;
    for (int n = 0; n < 100 && (probe.empty() || fs::exists(probe, ec)); ++n)
        probe = folder / (".mivuno-check-" + target.filename().string() + "." + std::to_string(n) + ".probe");
    bool ok = false;
    if (!fs::exists(probe, ec)) {
        std::ofstream file(probe, std::ios::binary | std::ios::trunc);
        ok = file.is_open();
    }
    if (ok) fs::remove(probe, ec);
    if (!ok) std::fprintf(stderr, "%s: cannot write %s\n", kVerb, path.c_str());
    return ok;
}

// Whether path names the same file as one of the lists read.
bool isOneOf(const std::string& path, const std::vector<std::string>& inputs) {
    for (const std::string& in : inputs) {
        std::error_code ec;
        if (std::filesystem::equivalent(path, in, ec) && !ec) return true;
    }
    return false;
}

// Appends the channels of one list file, read by its extension as the import reads it (".m3u" as M3U8),
// and the attributes of its head. False after a message when the file cannot be read or is no list.
bool readInput(const std::string& path, std::vector<Channel>& channels, ListHead& head) {
    const ListKind kind = listKindOf(path);
    if (kind == ListKind::none) {
        std::fprintf(stderr, "%s: IN must end in \".txt\", \".m3u8\" or \".m3u\": %s\n", kVerb, path.c_str());
        return false;
    }
    ListFileRead read = readChannelFile(path, kind);
    if (read.status != ListFileStatus::ok) {
        std::string why = read.status == ListFileStatus::cannotOpen
                              ? std::string("cannot open file")
                              : platform::ansiToUtf8(listFileMessage(read.status));
        std::fprintf(stderr, "%s: %s: %s\n", kVerb, path.c_str(), why.c_str());
        return false;
    }
    if (!read.looksLikeText) {
        std::fprintf(stderr, "%s: %s is not a text list\n", kVerb, path.c_str());
        return false;
    }
    if (kind == ListKind::m3u8 && !read.headOk && read.list.channels.empty()) {
        std::fprintf(stderr, "%s: %s is no M3U list (no #EXTM3U head, no channel)\n", kVerb, path.c_str());
        return false;
    }
    if (!read.headOk) std::fprintf(stderr, "%s: %s: File head error\n", kVerb, path.c_str());
    if (!read.anyComma) {
        std::fprintf(stderr, "%s: %s holds no row\n", kVerb, path.c_str());
        return false;
    }
    if (head.attributes.empty()) head = std::move(read.list.head);
    for (Channel& c : read.list.channels) channels.push_back(std::move(c));
    return true;
}

// A field of an output line: UTF-8, with the characters that would break the line into more fields or
// lines made blanks.
std::string field(const std::string& ansi) {
    std::string text = platform::ansiToUtf8(ansi);
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return text;
}

// The fields of a result line after the address: time to the first media byte (ms), throughput (bytes a
// second), the stream's bitrate (bits a second), its resolution (WxH) and codecs; "-" where not known.
std::string qualityFields(const check::CheckResult& r) {
    const auto known = [](std::uint64_t n) { return n > 0 ? std::to_string(n) : std::string("-"); };
    std::string line = r.firstByteMs >= 0 ? std::to_string(r.firstByteMs) : std::string("-");
    line += "\t" + known(r.bytesPerSecond) + "\t" + known(r.bitrate) + "\t";
    line += r.height > 0 ? std::to_string(r.width) + "x" + std::to_string(r.height) : std::string("-");
    line += "\t" + (r.codecs.empty() ? std::string("-") : field(r.codecs));
    return line;
}

// Progress on stderr: a bar redrawn in place on a terminal, a line per tenth of the channels elsewhere.
class ProgressReport {
  public:
    explicit ProgressReport(Clock::time_point started)
        : started_(started), terminal_(platform::stderrIsTerminal()) {}

    void update(const check::CheckProgress& p) {
        if (p.total == 0) return;
        if (!terminal_) {
            int tenth = p.done * 10 / p.total;
            if (tenth > lastTenth_) {
                lastTenth_ = tenth;
                std::fprintf(stderr, "checked %d of %d (%d %%)\n", p.done, p.total, tenth * 10);
            }
            return;
        }
        Clock::time_point now = Clock::now();
        if (p.done < p.total && now - lastBar_ < kBarInterval) return;
        lastBar_ = now;
        constexpr int kWidth = 30;
        int filled = p.done * kWidth / p.total;
        double seconds = std::chrono::duration<double>(now - started_).count();
        std::fprintf(stderr, "\r[%.*s%*s] %d/%d  ok %d  dead %d  skipped %d  %.0f/s ", filled,
                     "##############################", kWidth - filled, "", p.done, p.total, p.ok, p.dead,
                     p.skipped, seconds > 0 ? p.done / seconds : 0.0);
        drawn_ = true;
    }

    void end() {
        if (drawn_) std::fputc('\n', stderr);
    }

  private:
    Clock::time_point started_;
    bool terminal_;
    int lastTenth_ = 0;
    Clock::time_point lastBar_;
    bool drawn_ = false;
};

// The places of kept in the order the ranking gives them (results[first + p]: source p's result).
check::SourcePlaces ranked(const check::SourcePlaces& kept,
                           const std::vector<std::optional<check::CheckResult>>& results, std::size_t first) {
    std::vector<std::optional<check::CheckResult>> of;
    for (std::size_t p : kept) of.push_back(first + p < results.size() ? results[first + p] : std::nullopt);
    check::SourcePlaces order;
    for (std::size_t i : check::rankSources(of)) order.push_back(kept[i]);
    return order;
}

// The channels that live on, each with the sources not found dead (best first when ranked: results[first +
// p] is the result of source p of a channel whose first source is first); those without any are dead
// (counted).
std::vector<Channel> livingChannels(std::vector<Channel>& channels, const check::CheckTally& tally,
                                    const std::vector<std::optional<check::CheckResult>>* results,
                                    int& deadChannels) {
    std::size_t first = 0;
    std::vector<Channel> notDead;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        if (tally.dead(c)) {
            ++deadChannels;
            first += channels[c].sourceCount();
            continue;
        }
        const std::size_t count = channels[c].sourceCount();
        check::SourcePlaces kept = tally.kept(c, count);
        if (results) kept = ranked(kept, *results, first);
        first += count;
        if (kept.size() != count || results) {
            std::vector<Source> all = channels[c].sources(), living;
            for (std::size_t p : kept) living.push_back(std::move(all[p]));
            channels[c].setSources(living);
        }
        notDead.push_back(std::move(channels[c]));
    }
    return notDead;
}

// Writes the channels that live to OUT; 2 after a message when it is not written.
int writeLiving(std::vector<Channel> notDead, const std::string& out, const ListHead& head,
                const check::CheckTally& tally) {
    // A list checked without a network would lose every channel for a fault of this machine's.
    if (tally.onlyLocalFailures()) {
        std::fprintf(stderr,
                     "%s: every source failed on this machine's network (no name lookup, no route): %s not "
                     "written\n",
                     kVerb, out.c_str());
        return 2;
    }
    const std::size_t count = notDead.size();
    VectorRowList rows(std::move(notDead));
    ConsoleMessages messages;
    if (exportListTo(rows, out, messages, head) != ExportResult::written) return 2;
    std::fprintf(stderr, "wrote %zu channels to %s\n", count, out.c_str());
    return 0;
}

}  // namespace

int runListCheck(int argc, char** argv) {
    std::optional<Arguments> args = parseArguments(argc, argv);
    if (!args) return usageError("list");
    std::vector<Channel> channels;
    ListHead head;
    for (const std::string& path : args->inputs)
        if (!readInput(path, channels, head)) return 2;
    // OUT is settled before any source is asked for: a run of minutes must not end in a file it cannot
    // write, nor overwrite a list it read unless told to.
    if (args->output) {
        if (!args->inPlace && isOneOf(*args->output, args->inputs)) {
            std::fprintf(stderr, "%s: OUT is one of the lists read: %s (--in-place writes over it)\n", kVerb,
                         args->output->c_str());
            return 2;
        }
        if (!outputWritable(*args->output)) return 2;
    }

    // One job per source, in list order; the job's id is its place in sources.
    struct SourceAt {
        std::size_t channel;
        Source source;
    };
    std::vector<SourceAt> sources;
    check::CheckTally tally;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        std::vector<Source> of = channels[c].sources();
        check::SourcePlaces every(of.size());
        for (std::size_t p = 0; p < of.size(); ++p) every[p] = p;
        tally.addChannel(c, of, every);
        for (Source& source : of) sources.push_back({c, std::move(source)});
    }
    std::vector<check::CheckJob> jobs = tally.takeJobs();

    const Clock::time_point started = Clock::now();
    ProgressReport report(started);
    std::vector<std::optional<check::CheckResult>> results(sources.size());
    std::size_t printed = 0;
    check::CheckProgress last;
    bool stopped = false;
    check::CheckCallbacks callbacks;
    // The callbacks run on the check's thread, one at a time; this thread only waits meanwhile. Lines are
    // printed as soon as every source above them has its verdict.
    callbacks.result = [&](std::uint64_t id, const check::CheckResult& result) {
        tally.take(id, result);
        results[id] = result;
        for (; printed < sources.size() && results[printed]; ++printed) {
            const check::CheckResult& r = *results[printed];
            const SourceAt& at = sources[printed];
            std::string name(channels[at.channel].name());
            if (!at.source.label.empty()) name += " [" + at.source.label + "]";
            std::printf("%s\t%s\t%u\t%s\t%s\t%s\n", check::verdictName(r.verdict),
                        check::detailText(r).c_str(), r.ms, field(name).c_str(),
                        field(at.source.address).c_str(), qualityFields(r).c_str());
        }
    };
    callbacks.progress = [&](const check::CheckProgress& p) { report.update(p); };
    callbacks.finished = [&](bool wasStopped, const check::CheckProgress& p) {
        stopped = wasStopped;
        last = p;
    };
    check::ChannelCheck checker;
    if (!checker.start(std::move(jobs), args->options, std::move(callbacks))) {
        std::fprintf(stderr, "%s: cannot start the check\n", kVerb);
        return 1;
    }
    checker.wait();
    std::fflush(stdout);
    report.end();
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // The slow count is told only when there is one: the line stays as scripts read it.
    const std::string slow = last.slow > 0 ? ", slow " + std::to_string(last.slow) : std::string();
    std::fprintf(stderr, "checked %d: ok %d%s, dead %d, skipped %d in %.1f s\n", last.done, last.ok,
                 slow.c_str(), last.dead, last.skipped, seconds);
    if (stopped || last.done != static_cast<int>(sources.size())) {
        std::fprintf(stderr, "%s: the check ended before every source had a verdict\n", kVerb);
        return 1;
    }

    int deadChannels = 0;
    std::vector<Channel> notDead =
        livingChannels(channels, tally, args->sort ? &results : nullptr, deadChannels);
    if (deadChannels > 0 && static_cast<int>(channels.size()) != last.done)
        std::fprintf(stderr, "channels: %d of %zu dead\n", deadChannels, channels.size());

    if (args->output && writeLiving(std::move(notDead), *args->output, head, tally) != 0) return 2;
    return deadChannels > 0 ? 1 : 0;
}

}  // namespace mivuno::cli
