// Modal message boxes with an OK button or a yes/no question, the message port of the window over them, and
// hooks through which a test answers boxes at once instead of a person.
#pragma once

#include "platform/message_sink.h"
#include "ui/window.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mivuno::ui {

enum class BoxIcon { none, error };

// The title of a box shown without a caption of its own.
inline constexpr std::string_view kDefaultBoxTitle = "Error";

// Shows text in a modal box with an OK button over owner (an empty handle: no owner, as before the main
// window exists) and returns when it is dismissed. caption nullopt: kDefaultBoxTitle. Any thread; the box
// runs on the GUI thread while the caller waits.
void messageBox(const Window& owner, std::string_view ansiText, const std::optional<std::string>& caption,
                BoxIcon icon = BoxIcon::none);

// What a box would have shown.
struct MessageBoxCall {
    std::string text;     // ANSI
    std::string caption;  // ANSI, kDefaultBoxTitle when none was given
    bool hasOwner = false;
    BoxIcon icon = BoxIcon::none;
};

// While a hook is set, messageBox shows nothing: it passes the box to the hook (on the GUI thread) and
// returns, as if the user had pressed OK at once. An empty function removes the hook.
void setMessageBoxHook(std::function<void(const MessageBoxCall&)> hook);

// Shows text in a modal box with Yes and No buttons over owner (an empty handle: no owner) and returns true
// when Yes was pressed (No, Escape or closing the box: false). caption nullopt: kDefaultBoxTitle. Any thread;
// the box runs on the GUI thread while the caller waits.
bool askYesNo(const Window& owner, std::string_view ansiText, const std::optional<std::string>& caption);

// While a hook is set, askYesNo shows nothing: the hook's answer (on the GUI thread) is the box's. An empty
// function removes the hook.
void setYesNoBoxHook(std::function<bool(const MessageBoxCall&)> hook);

// The message port of a window: each message is a box over owner.
class MessageBoxSink : public platform::MessageSink {
  public:
    explicit MessageBoxSink(Window owner) : owner_(std::move(owner)) {}
    void showMessage(const std::string& text, const std::optional<std::string>& caption) override {
        messageBox(owner_, text, caption);
    }

  private:
    Window owner_;
};

}  // namespace mivuno::ui
