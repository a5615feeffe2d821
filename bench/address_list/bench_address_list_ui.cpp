// Address list in the window's list view, offscreen: import of a 200,000-entry provider M3U8 into the view on
// the GUI thread, and the de-duplication worker against the view while the GUI thread runs its event loop
// (with the longest time the GUI thread was held by one call, and the longest gap between two turns of its
// loop). Prints medians.
//   QT_QPA_PLATFORM=offscreen bench_address_list_ui [ENTRIES] [RUNS]
#include "addrlist/dedupe.h"
#include "addrlist/list_import.h"
#include "addrlist/list_text.h"
#include "addrlist/m3u8_rows.h"
#include "bench_ports.h"
#include "bench_timing.h"
#include "list_generator.h"
#include "platform/files.h"
#include "ui/gui_thread.h"
#include "ui/list_view.h"
#include "ui/window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>

using namespace mivuno;
using namespace mivuno::addrlist;

namespace {

// The row-list port over the window layer's list view, each call one step on the GUI thread (timed there),
// with the revision counted by the port: in this benchmark every change of the view goes through it.
class ListViewRows : public RowList {
  public:
    explicit ListViewRows(ui::ListView view) : view_(std::move(view)) {}

    int count() override {
        return onGui([&] { return view_.count(); });
    }
    void insertRows(int index, std::vector<ListRow> rows) override {
        std::vector<ui::ListViewRow> cells;
        cells.reserve(rows.size());
        for (ListRow& r : rows) cells.push_back({std::move(r.name), std::move(r.address)});
        onGui([&] {
            ++revision_;
            return view_.insertRows(index, std::move(cells));
        });
    }
    std::vector<ListRow> readRows(int first, int n) override {
        std::vector<ui::ListViewRow> cells = onGui([&] { return view_.readRows(first, n); });
        std::vector<ListRow> rows;
        rows.reserve(cells.size());
        for (ui::ListViewRow& c : cells) rows.push_back({std::move(c[0]), std::move(c[1])});
        return rows;
    }
    void deleteAll() override {
        onGui([&] {
            ++revision_;
            view_.deleteAll();
            return 0;
        });
    }
    std::uint64_t revision() override {
        return onGui([&] { return revision_; });
    }
    bool deleteAllIfUnchanged(std::uint64_t revision) override {
        return onGui([&] {
            if (revision != revision_) return false;
            ++revision_;
            view_.deleteAll();
            return true;
        });
    }

    double takeLongestMs() { return longestMs_.exchange(0); }

  private:
    template <typename F>
    auto onGui(F f) -> decltype(f()) {
        auto result = ui::runOnGuiThread([&] {
            auto start = std::chrono::steady_clock::now();
            auto value = f();
            double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (ms > longestMs_.load()) longestMs_.store(ms);
            return value;
        });
        return result ? std::move(*result) : decltype(f()){};
    }

    ui::ListView view_;
    std::uint64_t revision_ = 0;  // only on the GUI thread
    std::atomic<double> longestMs_{0};
};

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
    view.insertColumn(0, "name", 80);
    view.insertColumn(1, "address", 200);
    window.show();
    QApplication::processEvents();
    auto rows = std::make_shared<ListViewRows>(view);

    const std::string dir =
        (std::filesystem::exists("/dev/shm") ? std::string("/dev/shm") : std::string("/tmp")) +
        "/mivuno-bench-list-ui-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    for (bool rich : {true, false}) {
        const std::string bytes = bench::makeProviderM3u8(entries, 0.05, rich);
        const std::string path = dir + "/provider.m3u8";
        platform::writeWholeFile(path, bytes);
        const std::vector<ListRow> parsed = parseM3u8Rows(decodeListText(bytes)).rows;
        std::printf(
            "%s list: %d entries, %.1f MB of M3U8, the window's list view offscreen; medians of %d runs\n",
            rich ? "rich" : "lean", entries, static_cast<double>(bytes.size()) / 1e6, runs);

        bench::StderrMessages messages;
        bench::OneFile chooser(path);
        bench::report("import into the list view (read, decode, parse, insert)",
                      bench::medianMs(
                          runs, [&] { rows->deleteAll(); },
                          [&] {
                              importLists(*rows, chooser, messages);
                              QApplication::processEvents();  // the view takes in its new rows
                          }),
                      "<= 500 ms");

        double longestHold = 0, longestGap = 0;
        LoopGaps gaps;
        bench::report("de-duplication in the list view (worker, GUI loop running)",
                      bench::medianMs(
                          runs,
                          [&] {
                              rows->deleteAll();
                              rows->insertRows(0, parsed);
                              QApplication::processEvents();
                              rows->takeLongestMs();
                          },
                          [&] {
                              QEventLoop loop;
                              gaps.start();
                              startDedupe(rows, [&loop](bool) {
                                  QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
                              });
                              loop.exec();
                              longestGap = std::max(longestGap, gaps.stop());
                              longestHold = std::max(longestHold, rows->takeLongestMs());
                          }),
                      "<= 500 ms");
        bench::report("  the longest one call of the worker held the GUI thread", longestHold, "<= 50 ms");
        bench::report("  the longest gap between two turns of the GUI loop", longestGap);
        std::printf("  rows in the view afterwards: %d\n", rows->count());
    }
    std::filesystem::remove_all(dir);
    window.destroy();
    return 0;
}
