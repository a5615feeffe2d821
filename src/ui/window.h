// A top-level window: fixed size, title bar with a system menu and a minimise box (no maximise box, no
// sizing), the registry of its child controls, files dropped on it, its icon. Any thread may use it.
#pragma once

#include "ui/control.h"
#include "ui/file_path.h"

#include <functional>
#include <string_view>
#include <vector>

namespace mivuno::ui {

class Window : public Container {
  public:
    static constexpr ControlKind kKind = ControlKind::window;
    using Container::Container;

    // Makes the window, hidden, with a client area of width x height. An empty handle when there is no GUI
    // thread to make it on.
    static Window create(std::string_view ansiTitle, int width, int height);

    void show();
    // Puts the window at ((screen width - its width) / 2, (screen height - its height) / 2) of the primary
    // screen.
    void centerOnScreen();
    // Closes the window as its close box does (the application quits when its last window closes).
    void close();
    // Destroys the window and every control in it; their handles then do nothing.
    void destroy();

    // The window's icon in every size the artwork of this resource number holds; false when there is none.
    bool setIconFromResource(int number);

    // Files dropped on the window go to onDrop on the GUI thread, in drop order (local files only; a drop
    // that holds none is not passed on). An empty function refuses drops.
    void acceptFiles(std::function<void(std::vector<FilePath>)> onDrop);
};

}  // namespace mivuno::ui
