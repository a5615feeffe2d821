// The window's device entries: the duplicate test of discovery over the device list takes only an entry whose
// text is exactly the device's host:port.
#include "window_fixture.h"

#include "discovery/add_device.h"

namespace mivuno::app::test {
namespace {

using DeviceEntries = WindowTest;

TEST_F(DeviceEntries, OnlyAnEntryOfExactlyTheHostPortCountsAsListed) {
    discovery::DeviceList& list = *main().devices();
    const struct {
        const char* listed;
        bool attached;  // the entry has its record (a discovery thread attaches it right after the add)
        const char* found;
        bool added;
    } cases[] = {
        {"10.0.0.1:40000", true, "10.0.0.1:4000", true},  {"10.0.0.1:4000", true, "10.0.0.1:40000", true},
        {"10.0.0.1:4000", true, "10.0.0.1:400", true},    {"10.0.0.1:4000", true, "10.0.0.1:4000", false},
        {"10.0.0.1:4000", false, "10.0.0.1:4000", false}, {"10.0.0.12:80", true, "10.0.0.1:80", true},
    };
    for (const auto& c : cases) {
        list.reset();
        addDevice({discovery::kUpnpRenderer, "", c.listed, u"", nullptr}, c.attached);
        const auto record = discovery::addUpnpRenderer(list, c.found, "/d.xml");
        EXPECT_EQ(record != nullptr, c.added) << c.listed << " then " << c.found;
        EXPECT_EQ(list.count(), c.added ? 2 : 1) << c.listed << " then " << c.found;
        EXPECT_EQ(list.findExact(c.found), c.added ? 1 : 0) << c.listed << " then " << c.found;
    }
}

}  // namespace
}  // namespace mivuno::app::test
