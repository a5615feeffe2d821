// Making a device's icon from a hostile ICO: N entries that all point at one PNG whose own header says
// 2048 x 2048, and one 48 x 48 picture among them. Times the whole file handed to Qt's decoder (every entry
// decoded, as a decoder does without a pick; only small N, the cost grows with N) and the window's icon
// maker, which decodes the picked picture alone (N up to 65535). usage: bench_device_icon (offscreen)
#include "app/gui_ports.h"
#include "discovery/ico_directory.h"
#include "ico_builder.h"
#include "ui/icon.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>

#include <cstdio>

namespace {

std::string png(int side, QColor colour) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

std::string hostile(int entries, const std::string& huge, const std::string& good) {
    std::vector<mivuno::discovery::testing::IcoEntry> directory(static_cast<std::size_t>(entries),
                                                                {0, 0, 32, 0});
    directory[static_cast<std::size_t>(entries / 2)] = {48, 48, 32, 1};
    return mivuno::discovery::testing::icoFile(directory, {huge, good});
}

template <typename F>
double millisecondsOf(F&& run) {
    QElapsedTimer timer;
    timer.start();
    run();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string huge = png(2048, Qt::blue);
    const std::string good = png(48, Qt::green);
    std::printf("entries  bytes    whole file to Qt (ms)  icon maker with the pick (ms)  pick alone (ms)\n");
    for (int entries : {10, 50, 200, 20000, 65535}) {
        const std::string file = hostile(entries, huge, good);
        const bool wholeToo = entries <= 200;
        const double whole =
            wholeToo ? millisecondsOf([&] { (void)mivuno::ui::iconFromImageBytes(file); }) : -1;
        mivuno::app::GuiIconMaker icons;
        bool made = false;
        const double picked = millisecondsOf([&] { made = icons.makeIcon(file) != nullptr; });
        const double pickAlone = millisecondsOf([&] { (void)mivuno::discovery::pickIcoPicture(file); });
        if (wholeToo)
            std::printf("%7d  %7zu  %21.1f  %29.3f  %15.3f%s\n", entries, file.size(), whole, picked,
                        pickAlone, made ? "" : "  (no icon!)");
        else
            std::printf("%7d  %7zu  %21s  %29.3f  %15.3f%s\n", entries, file.size(), "(minutes: not run)",
                        picked, pickAlone, made ? "" : "  (no icon!)");
    }
    return 0;
}
