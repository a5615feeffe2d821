// mivuno-cli list check: which channels of list files answer with media, a line per channel in list order,
// and optionally the channels not found dead written to a new list.
#include "addrlist/list_export.h"
#include "addrlist/list_import.h"
#include "addrlist/list_reader.h"
#include "addrlist/vector_row_list.h"
#include "check/channel_check.h"
#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/verbs.h"
#include "platform/terminal.h"
#include "platform/text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
};

// Reads the options; nullopt (after a message) when they are not usable.
std::optional<Arguments> parseArguments(int argc, char** argv) {
    Arguments a;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--parallel" || arg == "--timeout" || arg == "--user-agent" || arg == "-o") {
            if (!hasValue) {
                std::fprintf(stderr, "%s: %s needs a value\n", kVerb, arg.c_str());
                return std::nullopt;
            }
            std::string value = argv[++i];
            if (arg == "--parallel") {
                const std::optional<long> n = wholeNumberIn(value.c_str(), 1, check::kMaxParallel);
                if (!n) {
                    std::fprintf(stderr, "%s: --parallel takes a whole number from 1 to %d\n", kVerb,
                                 check::kMaxParallel);
                    return std::nullopt;
                }
                a.options.parallel = static_cast<int>(*n);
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
                a.options.userAgent = value;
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
    if (a.output && exportKindOf(*a.output) == ListKind::none) {
        std::fprintf(stderr, "%s: OUT must end in \".txt\" or \".m3u8\": %s\n", kVerb, a.output->c_str());
        return std::nullopt;
    }
    return a;
}

// Appends the channels of one list file, read by its extension as the import reads it (".m3u" as M3U8).
// False after a message when the file cannot be read or is no list.
bool readInput(const std::string& path, std::vector<Channel>& rows) {
    const ListKind kind = importKindOf(path);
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
    if (!read.headOk) std::fprintf(stderr, "%s: %s: File head error\n", kVerb, path.c_str());
    if (!read.anyComma) {
        std::fprintf(stderr, "%s: %s holds no row\n", kVerb, path.c_str());
        return false;
    }
    for (Channel& c : read.list.channels) rows.push_back(std::move(c));
    return true;
}

// A field of an output line: UTF-8, with the characters that would break the line into more fields or
// lines made blanks.
std::string field(std::string_view ansi) {
    std::string text = platform::ansiToUtf8(ansi);
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return text;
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

}  // namespace

int runListCheck(int argc, char** argv) {
    std::optional<Arguments> args = parseArguments(argc, argv);
    if (!args) return usageError("list");
    std::vector<Channel> rows;
    for (const std::string& path : args->inputs)
        if (!readInput(path, rows)) return 2;

    std::vector<check::CheckJob> jobs;
    jobs.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) jobs.push_back({i, std::string(rows[i].firstAddress())});

    const Clock::time_point started = Clock::now();
    ProgressReport report(started);
    std::vector<std::optional<check::CheckResult>> results(rows.size());
    std::size_t printed = 0;
    check::CheckProgress last;
    bool stopped = false;
    check::CheckCallbacks callbacks;
    // The callbacks run on the check's thread, one at a time; this thread only waits meanwhile. Lines are
    // printed as soon as every channel above them has its verdict.
    callbacks.result = [&](std::uint64_t id, const check::CheckResult& result) {
        results[id] = result;
        for (; printed < rows.size() && results[printed]; ++printed) {
            const check::CheckResult& r = *results[printed];
            std::printf("%s\t%s\t%u\t%s\t%s\n", check::verdictName(r.verdict), r.detail.c_str(), r.ms,
                        field(rows[printed].name()).c_str(), field(rows[printed].firstAddress()).c_str());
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
    std::fprintf(stderr, "checked %d: ok %d, dead %d, skipped %d in %.1f s\n", last.done, last.ok, last.dead,
                 last.skipped, seconds);
    if (stopped || last.done != static_cast<int>(rows.size())) {
        std::fprintf(stderr, "%s: the check ended before every channel had a verdict\n", kVerb);
        return 1;
    }

    if (args->output) {
        std::vector<Channel> kept;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (results[i]->verdict != check::Verdict::dead) kept.push_back(rows[i]);
        VectorRowList keptRows(std::move(kept));
        ConsoleMessages messages;
        if (exportListTo(keptRows, *args->output, messages) != ExportResult::written) return 2;
        std::fprintf(stderr, "wrote %d channels to %s\n", keptRows.count(), args->output->c_str());
    }
    return last.dead > 0 ? 1 : 0;
}

}  // namespace mivuno::cli
