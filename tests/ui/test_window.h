// A small window laid out like the tool's main window (a list box, a button, labels, an icon, and a tab
// control with an edit and a list view of its own), made for one test and destroyed after it.
#pragma once

#include "ui/button.h"
#include "ui/edit.h"
#include "ui/list_box.h"
#include "ui/list_view.h"
#include "ui/static_controls.h"
#include "ui/tab_control.h"
#include "ui/window.h"

#include <gtest/gtest.h>

namespace mivuno::ui::test {

class TestWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        window = Window::create("Mivuno test", 470, 360);
        ASSERT_TRUE(window.exists());
        addStaticText(window, 1, "label", {20, 20, 180, 20});
        addStaticIcon(window, 200, {220, 40, 48, 48});
        addButton(window, 104, "search", {350, 40, 60, 30});
        addListBox(window, 105, {20, 40, 180, 80});
        TabControl tabs = addTabControl(window, 108, {10, 140, 440, 180});
        tabs.insertTab(0, "tab 0");
        tabs.insertTab(1, "tab 1");
        addEdit(tabs, 103, "http://example/a.m3u8", {10, 30, 280, 80});
        ListView list = addListView(tabs, 107, {10, 30, 280, 140});
        list.insertColumn(0, "name", 80);
        list.insertColumn(1, "address", 200);
        list.setVisible(false);
        if (showOnSetUp) window.show();
    }
    void TearDown() override { window.destroy(); }

    ListBox deviceList() const { return window.find<ListBox>(105); }
    TabControl tabs() const { return window.find<TabControl>(108); }
    Edit edit() const { return tabs().find<Edit>(103); }
    ListView listView() const { return tabs().find<ListView>(107); }

    Window window;
    // A shown window is painted, and Qt paints large images with a pool of threads of its own whose
    // hand-offs ThreadSanitizer cannot see (Qt is not built for it): the threaded tests leave it hidden.
    bool showOnSetUp = true;
};

}  // namespace mivuno::ui::test
