// mivuno-cli list: the address list as the window would load it, and conversion between list files with the
// import, de-duplication and export of the window.
#include "addrlist/address_list_load.h"
#include "addrlist/dedupe.h"
#include "addrlist/list_export.h"
#include "addrlist/list_file.h"
#include "addrlist/list_import.h"
#include "addrlist/source_text.h"
#include "addrlist/vector_row_list.h"
#include "cli/console.h"
#include "cli/verbs.h"
#include "platform/text.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace mivuno::cli {

namespace {

using namespace mivuno::addrlist;

int show(int argc, char** argv) {
    if (argc > 3) return usageError("list");
    std::string path = argc == 3 ? std::string(argv[2]) : defaultListFilePath();
    VectorRowList rows;
    ConsoleMessages messages;
    loadAddressList(rows, messages, path);
    for (const Channel& c : rows.rows()) {
        for (const Source& s : c.sources()) {
            std::printf("%s\t%s\t%s\n", platform::ansiToUtf8(c.name()).c_str(),
                        platform::ansiToUtf8(writeSourceText(s, true)).c_str(),
                        platform::ansiToUtf8(c.group()).c_str());
        }
    }
    return messages.count() == 0 ? 0 : 1;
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
    ListHead head;
    ImportResult imported = importListFiles(rows, inputs, messages, &head);
    if (imported.end == ImportEnd::fileWithoutRows) {
        messages.showMessage(
            platform::utf8ToAnsi(imported.file + " holds no row; the files after it were not read"),
            std::string(kListErrorCaption));
    }
    if (imported.end != ImportEnd::allRead) return 1;  // nothing is written from a part of the input
    if (dedupe) dedupeThread(rows);
    if (exportListTo(rows, output, messages, head) != ExportResult::written) return 1;
    std::printf("wrote %d rows to %s\n", rows.count(), output.c_str());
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
