// mivuno-cli list: the address list as the window would load it, and conversion between list files with the
// import, de-duplication and export of the window.
#include "addrlist/address_list_load.h"
#include "addrlist/distinct_channels.h"
#include "addrlist/list_export.h"
#include "addrlist/list_file.h"
#include "addrlist/list_import.h"
#include "addrlist/list_reader.h"
#include "addrlist/source_text.h"
#include "addrlist/vector_row_list.h"
#include "cli/console.h"
#include "cli/verbs.h"
#include "platform/text.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mivuno::cli {

namespace {

using namespace mivuno::addrlist;

void printRows(const std::vector<Channel>& channels) {
    for (const Channel& c : channels) {
        for (const Source& s : c.sources()) {
            std::printf("%s\t%s\t%s\n", platform::ansiToUtf8(c.name()).c_str(),
                        platform::ansiToUtf8(writeSourceText(s, true)).c_str(),
                        platform::ansiToUtf8(c.group()).c_str());
        }
    }
}

// Messages of the list's operations, held until the caller knows which file they are about.
class HeldMessages : public platform::MessageSink {
  public:
    void showMessage(const std::string& text, const std::optional<std::string>& caption) override {
        held_.emplace_back(text, caption);
    }
    // Shows each held message with the file it is about before its text, and forgets them.
    void showAbout(const std::string& file, platform::MessageSink& to) {
        for (const auto& [text, caption] : held_)
            to.showMessage(platform::utf8ToAnsi(file) + ": " + text, caption);
        held_.clear();
    }
    void drop() { held_.clear(); }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> held_;
};

// "mivuno-cli list VERB: WHAT PATH: WHY", the file error as the system gave it.
void printFileError(const char* verb, const platform::FileError& error) {
    std::string why = error.message();
    if (error.code == 0 && error.step == platform::FileStep::notRegular)
        why += " (a folder, a pipe or a device)";
    std::fprintf(stderr, "mivuno-cli list %s: %s\n", verb, why.c_str());
}

int show(int argc, char** argv) {
    if (argc > 3) return usageError("list");
    ConsoleMessages messages;
    if (argc < 3) {
        // The list the window starts with: the built-in channels when no list file is there.
        VectorRowList rows;
        loadAddressList(rows, messages, defaultListFilePath());
        printRows(rows.rows());
        return messages.count() == 0 ? 0 : 1;
    }
    // A file the user names is read as the window reads it, and one that is not there (or is no regular
    // file) is an error, never the built-in channels.
    const std::string path = argv[2];
    ListFileRead read = readChannelFile(path, ListKind::none);
    if (read.status != ListFileStatus::ok) {
        if (read.error) printFileError("show", *read.error);
        return read.status == ListFileStatus::cannotOpen ? 2 : 1;
    }
    printRows(read.list.channels);
    return 0;
}

int convert(int argc, char** argv) {
    std::vector<std::string> inputs;
    std::string output;
    bool dedupe = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0) {
            if (i + 1 >= argc || !output.empty()) return usageError("list");
            output = argv[++i];
        } else if (std::strcmp(argv[i], "--dedupe") == 0) {
            dedupe = true;
        } else {
            inputs.emplace_back(argv[i]);
        }
    }
    if (inputs.empty() || output.empty()) return usageError("list");
    // The window writes an empty file for a name of neither kind; here that is refused before anything is
    // read.
    if (listKindOf(output) == ListKind::none) {
        std::fprintf(stderr, "mivuno-cli list convert: OUT must end in \".txt\" or \".m3u8\": %s\n",
                     output.c_str());
        return 2;
    }

    VectorRowList rows;
    ConsoleMessages messages;
    HeldMessages held;
    ListHead head;
    // One file at a time, as the import reads them (each file's rows above the rows of those before it), so
    // that every message names its file.
    for (const std::string& input : inputs) {
        ImportResult imported = importListFiles(rows, {input}, held, &head);
        if (imported.end == ImportEnd::fileFailed && imported.error) {
            held.drop();
            printFileError("convert", *imported.error);
            return 1;
        }
        held.showAbout(input, messages);
        if (imported.end == ImportEnd::fileWithoutRows) {
            messages.showMessage(
                platform::utf8ToAnsi(imported.file + " holds no row; the files after it were not read"),
                std::string(kListErrorCaption));
        }
        if (imported.end != ImportEnd::allRead) return 1;  // nothing is written from a part of the input
    }
    // The rows are the CLI's alone: de-duplicated and written without a copy.
    ChannelList list{std::move(head), rows.take()};
    if (dedupe) list.channels = distinctChannels(std::move(list.channels));
    const std::size_t written = list.channels.size();
    platform::FileError failure;
    const ExportResult exported = exportChannelsTo(std::move(list), output, held, &failure);
    if (exported == ExportResult::createFailed || exported == ExportResult::writeFailed) {
        held.drop();
        printFileError("convert", failure);
        return 1;
    }
    held.showAbout(output, messages);
    if (exported != ExportResult::written) return 1;
    std::printf("wrote %zu rows to %s\n", written, output.c_str());
    return messages.count() == 0 ? 0 : 1;
}

}  // namespace

int runList(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "show") == 0) return show(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "convert") == 0) return convert(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "check") == 0) return runListCheck(argc, argv);
    return usageError("list");
}

}  // namespace mivuno::cli
