#include "ui/message_box.h"

#include "ui/ansi_text.h"
#include "ui/control_node.h"
#include "ui/dialog_hooks.h"

#include <QMessageBox>

namespace mivuno::ui {
namespace {

detail::DialogHook<void(const MessageBoxCall&)>& boxHook() {
    static detail::DialogHook<void(const MessageBoxCall&)> hook;
    return hook;
}

}  // namespace

void messageBox(const Window& owner, std::string_view ansiText, const std::optional<std::string>& caption,
                BoxIcon icon) {
    runOnGuiThread([&] {
        QWidget* parent = detail::widgetAs<QWidget>(owner.node());
        MessageBoxCall call{std::string(ansiText), caption ? *caption : std::string(kDefaultBoxTitle),
                            parent != nullptr, icon};
        if (auto hook = boxHook().get()) {
            hook(call);
            return;
        }
        QMessageBox box(icon == BoxIcon::error ? QMessageBox::Critical : QMessageBox::NoIcon,
                        fromAnsi(call.caption), fromAnsi(call.text), QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    });
}

void setMessageBoxHook(std::function<void(const MessageBoxCall&)> hook) {
    boxHook().set(std::move(hook));
}

}  // namespace mivuno::ui
