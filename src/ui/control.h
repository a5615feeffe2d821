// Controls found by their identifiers: the handle every typed control derives from, and the container (a
// top-level window or a control with children of its own) that finds a child by its identifier. A handle is a
// small value that any thread may copy and use; each operation is carried out on the GUI thread while the
// caller waits (gui_thread.h). A handle whose control was not found, is of another kind, or has been
// destroyed does nothing, and its queries give the stated "nothing" value.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class QFont;
class QWidget;

namespace mivuno::ui {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

enum class ControlKind {
    any,
    window,
    staticText,
    staticIcon,
    button,
    listBox,
    listView,
    tabControl,
    edit,
    progressBar,
    slider,
    toggleButton,
    searchBox,
    comboBox,
};

namespace detail {
struct Node;
using NodePtr = std::shared_ptr<Node>;
}  // namespace detail

class Control {
  public:
    static constexpr ControlKind kKind = ControlKind::any;

    Control() = default;
    explicit Control(detail::NodePtr node) : node_(std::move(node)) {}

    // True while the control stands (found, and not destroyed since).
    bool exists() const;
    // The identifier it was made with; -1 for an empty handle.
    int id() const;

    void setEnabled(bool enabled);
    bool isEnabled() const;  // false when it does not exist
    // Shows or hides the control itself. isVisible: shown, and every window it lies in is shown too.
    void setVisible(bool visible);
    bool isVisible() const;

    // The control's own text (a window's title, a button's or a static control's text, an edit's contents).
    // A label's or a button's text is shown in the installed translation's language (see shownText); text()
    // gives what is shown.
    void setText(std::string_view ansi);
    void setTextUtf16(std::u16string_view text);
    // The text cut to a buffer of capacity bytes, terminator included (see cutToCapacity).
    std::string text(std::size_t capacity) const;

    void setFont(const QFont& font);
    // Places the control in its parent's client area; geometry gives where it is (all zero when it does not
    // exist).
    void setGeometry(Rect where);
    Rect geometry() const;
    // Paints the control now rather than at the next turn of the event loop.
    void repaint();
    // Puts the control in front of its siblings that overlap it.
    void raise();
    // Whether files dropped on the control are the control's own (false: they go on to its window).
    void setAcceptsDrops(bool accept);

    // The Qt widget, for use on the GUI thread only (tests, screenshots); nullptr when it does not exist.
    QWidget* widget() const;

    // The record behind the handle, for the layer's own functions.
    const detail::NodePtr& node() const { return node_; }

  protected:
    detail::NodePtr node_;
};

class Container : public Control {
  public:
    using Control::Control;

    // The first child made with this identifier, as a handle of kind C; an empty handle when there is none or
    // it is of another kind. Safe from any thread without a trip to the GUI thread.
    template <typename C>
    C find(int id) const {
        return C(findNode(id, C::kKind));
    }

  private:
    detail::NodePtr findNode(int id, ControlKind kind) const;
};

}  // namespace mivuno::ui
