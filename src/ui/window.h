// A top-level window: title bar with a system menu, a minimise and a maximise box, sizing down to the size it
// was made with, a notice of each new size, its place on the screen, the registry of its child controls,
// files dropped on it, its icon. Any thread may use it.
#pragma once

#include "ui/control.h"
#include "ui/file_path.h"

#include <functional>
#include <string_view>
#include <vector>

namespace mivuno::ui {

// Where a window stands: its client area's place and size when it is not maximised, and whether it is.
struct WindowPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;

    bool operator==(const WindowPlace&) const = default;
};

class Window : public Container {
  public:
    static constexpr ControlKind kKind = ControlKind::window;
    using Container::Container;

    // Makes the window, hidden, with a client area of width x height, which is also the smallest the user can
    // size it to. An empty handle when there is no GUI thread to make it on.
    static Window create(std::string_view ansiTitle, int width, int height);

    void show();
    // Puts the window at ((screen width - its width) / 2, (screen height - its height) / 2) of the primary
    // screen.
    void centerOnScreen();
    // The window's place (the normal one while it is maximised); setPlace puts it there, the size no smaller
    // than the smallest, and maximises it when asked.
    WindowPlace place() const;
    void setPlace(const WindowPlace& place);
    // The client area's size now; {0, 0} when the window does not exist.
    Rect clientArea() const;
    // onResize(width, height) runs on the GUI thread each time the client area gets a new size (maximising
    // too). An empty function stops the notices.
    void onResize(std::function<void(int width, int height)> onResize);

    // onTick runs on the GUI thread every everyMs milliseconds while the window stands (a second call
    // replaces the first; an empty function stops it).
    void onTick(int everyMs, std::function<void()> onTick);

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
