// The window's icon maker on the ICOs devices send: of an ICO only the picked picture is decoded, so a file
// of 20000 entries that each decode to 2048 x 2048 pixels gives its one 48 x 48 picture at once (decoding
// every entry would take about 20 ms each, minutes in all, on a description thread).
#include "app/gui_ports.h"

#include "../discovery/ico_builder.h"
#include "image_bytes.h"

#include <QColor>

#include <gtest/gtest.h>

namespace mivuno::app {
namespace {

using discovery::testing::IcoEntry;
using discovery::testing::icoFile;

using ui::test::pngBytes;

QColor centreOf(const std::shared_ptr<const discovery::DeviceIcon>& made) {
    const auto* icon = dynamic_cast<const WindowIcon*>(made.get());
    if (!icon || !icon->picture()) return {};
    EXPECT_EQ(icon->picture()->image().size(), QSize(ui::kIconSize, ui::kIconSize));
    return QColor(icon->picture()->image().pixel(24, 24));
}

TEST(WindowIconMaker, TwentyThousandEntriesDecodeOnlyTheirOnePicture) {
    std::vector<IcoEntry> entries(20000, {0, 0, 32, 0});
    entries[12345] = {48, 48, 32, 1};
    const std::string file =
        icoFile(entries, {pngBytes(Qt::blue, 2048, 2048), pngBytes(QColor(20, 160, 40), 48, 48)});
    ASSERT_LT(file.size(), 400u * 1024);
    GuiIconMaker icons;
    EXPECT_EQ(centreOf(icons.makeIcon(file)), QColor(20, 160, 40));
    // Only pictures past 256 a side: no icon, and nothing decoded.
    EXPECT_FALSE(icons.makeIcon(icoFile({{0, 0, 32, 0}, {0, 0, 32, 0}}, {pngBytes(Qt::blue, 2048, 2048)})));
}

TEST(WindowIconMaker, ABitmapEntryIsDecodedAsAnIcoOfOneEntry) {
    const std::string file = icoFile({{16, 16, 32, 0}, {32, 32, 32, 1}},
                                     {pngBytes(Qt::blue), discovery::testing::bitmap(32, 32, 0xFFC82828)});
    GuiIconMaker icons;
    EXPECT_EQ(centreOf(icons.makeIcon(file)), QColor(200, 40, 40));
    EXPECT_EQ(centreOf(icons.makeIcon(pngBytes(Qt::yellow, 60, 60))), QColor(Qt::yellow));  // a PNG as it is
}

}  // namespace
}  // namespace mivuno::app
