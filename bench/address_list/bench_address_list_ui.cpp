// Address list in the window's list view, offscreen, through the window's own row-list port: import of a
// 200,000-entry provider M3U8 into the view on the GUI thread, and the de-duplication worker against the view
// while the GUI thread runs its event loop (with the longest gap between two turns of that loop), and the
// window's search typed a key at a time over the whole list (the view's row filter, the view then drawn).
// Prints medians.
//   QT_QPA_PLATFORM=offscreen bench_address_list_ui [ENTRIES] [RUNS]
#include "addrlist/dedupe.h"
#include "addrlist/list_import.h"
#include "addrlist/list_text.h"
#include "addrlist/m3u_list.h"
#include "app/commands.h"
#include "app/gui_ports.h"
#include "bench_ports.h"
#include "bench_timing.h"
#include "list_generator.h"
#include "platform/files.h"
#include "platform/text.h"
#include "ui/gui_thread.h"
#include "ui/list_view.h"
#include "ui/window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <malloc.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace mivuno;
using namespace mivuno::addrlist;

namespace {

// The process's resident memory, from /proc/self/statm.
double residentBytes() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// Records the longest gap between two turns of the GUI thread's event loop while it runs.
class LoopGaps {
  public:
    LoopGaps() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, static_cast<double>(clock_.nsecsElapsed()) / 1e6);
            clock_.restart();
        });
    }
    void start() {
        longest_ = 0;
        clock_.start();
        timer_.start();
    }
    double stop() {
        timer_.stop();
        return longest_;
    }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    double longest_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ui::startGuiCalls();
    const int entries = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;

    ui::Window window = ui::Window::create("Mivuno bench", 470, 360);
    ui::ListView view = ui::addListView(window, 107, {10, 30, 280, 140});
    view.insertColumn(app::kNameColumn, "name", 80);
    view.insertColumn(app::kAddressColumn, "address", 100);
    view.insertColumn(app::kGroupColumn, "group", 50);
    view.addMarkColumn("state", 50);
    view.setCellReader(app::channelCellText);
    window.show();
    QApplication::processEvents();
    // The window's own row-list port over its list view, so the figures are those of the real window.
    auto rows = std::make_shared<app::GuiRowList>(view);

    const std::string dir =
        (std::filesystem::exists("/dev/shm") ? std::string("/dev/shm") : std::string("/tmp")) +
        "/mivuno-bench-list-ui-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    for (bool rich : {true, false}) {
        const std::string bytes = bench::makeProviderM3u8(entries, 0.05, rich);
        const std::string path = dir + "/provider.m3u8";
        platform::writeWholeFile(path, bytes);
        const std::vector<Channel> parsed = parseM3uList(decodeListText(bytes)).list.channels;
        std::printf(
            "%s list: %d entries, %.1f MB of M3U8, the window's list view offscreen; medians of %d runs\n",
            rich ? "rich" : "lean", entries, static_cast<double>(bytes.size()) / 1e6, runs);

        bench::StderrMessages messages;
        // What the rows in the view hold: the process's memory with them, less without them, the freed
        // memory of the import given back first.
        rows->deleteAll();
        QApplication::processEvents();
        ::malloc_trim(0);
        const double before = residentBytes();
        importListFiles(*rows, {path}, messages);
        QApplication::processEvents();
        ::malloc_trim(0);
        const double held = residentBytes() - before;
        std::printf("  the rows in the view hold %.1f MB: %.2f x the file (goal <= 2.5 x)\n", held / 1e6,
                    held / static_cast<double>(bytes.size()));
        bench::report("import into the list view (read, decode, parse, insert)",
                      bench::medianMs(
                          runs, [&] { rows->deleteAll(); },
                          [&] {
                              importListFiles(*rows, {path}, messages);
                              QApplication::processEvents();  // the view takes in its new rows
                          }),
                      "<= 500 ms");

        // No call of the worker can hold the GUI thread longer than the longest gap between two turns of its
        // event loop, so that gap is the figure held against the 50 ms goal.
        double longestGap = 0;
        LoopGaps gaps;
        DedupeWorker worker;
        bench::report("de-duplication in the list view (worker, GUI loop running)",
                      bench::medianMs(
                          runs,
                          [&] {
                              rows->deleteAll();
                              rows->insertRows(0, parsed);
                              QApplication::processEvents();
                          },
                          [&] {
                              QEventLoop loop;
                              gaps.start();
                              worker.start(rows, [&loop](bool) {
                                  QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
                              });
                              loop.exec();
                              longestGap = std::max(longestGap, gaps.stop());
                          }),
                      "<= 500 ms");
        bench::report("  the longest the GUI thread was held (gap between two turns of its loop)", longestGap,
                      "<= 50 ms");
        std::printf("  rows in the view afterwards: %d\n", rows->count());

        // One key of the search box: the filter set on the view over every row, and the view drawn. The
        // queries as typed: a name's beginning, its pinyin initials ("jsws", 江苏卫视), then the box cleared.
        rows->deleteAll();
        rows->insertRows(0, parsed);
        QApplication::processEvents();
        const char* keys[] = {"j", "js", "jsw", "jsws", "", "Channel 1", "\xE5\x8D\xAB\xE8\xA7\x86", ""};
        std::vector<double> perKey;
        for (const char* query : keys) {
            perKey.push_back(bench::medianMs(
                runs, [] {},
                [&] {
                    view.setRowFilter(app::channelFilter(query, std::string()));
                    view.repaint();
                }));
        }
        bench::report("  one key of the search (slowest of j, js, jsw, jsws, Channel 1, 卫视, cleared)",
                      *std::max_element(perKey.begin(), perKey.end()), "<= 50 ms");
        std::printf("  rows shown for jsws: ");
        view.setRowFilter(app::channelFilter("jsws", std::string()));
        std::printf("%d of %d\n", view.shownCount(), view.count());
        const std::string group = platform::utf8ToAnsi("\xE5\x8D\xAB\xE8\xA7\x86");
        bench::report("  the group filter (卫视) with the query hn",
                      bench::medianMs(
                          runs, [] {},
                          [&] {
                              view.setRowFilter(app::channelFilter("hn", group));
                              view.repaint();
                          }),
                      "<= 50 ms");
        view.setRowFilter(nullptr);
    }
    std::filesystem::remove_all(dir);
    window.destroy();
    return 0;
}
