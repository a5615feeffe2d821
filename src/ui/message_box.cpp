/*
 * Both box functions work the same way inside one runOnGuiThread call: they turn the owner handle
 * into a parent widget, gather the box's texts into a MessageBoxCall and offer that to the hook.
 * Only when no hook is set is a QMessageBox built from the call and run with exec, while the
 * caller waits. The two hooks are function-local statics, made at first use and shared by all
 * callers.
 */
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

detail::DialogHook<bool(const MessageBoxCall&)>& yesNoHook() {
    static detail::DialogHook<bool(const MessageBoxCall&)> hook;
    return hook;
}

}  // namespace

void messageBox(const Window& owner, std::string_view ansiText, const std::optional<std::string>& caption,
                BoxIcon icon) {
    runOnGuiThread([&] {
        QWidget* parent = detail::widgetAs<QWidget>(owner.node());
        // Only nullopt brings the default title; a caption that is given but empty stays empty.
        MessageBoxCall call{std::string(ansiText), caption ? *caption : std::string(kDefaultBoxTitle),
                            parent != nullptr, icon};
        if (auto hook = boxHook().get()) {
            hook(call);
            return;
        }
        QMessageBox box(icon == BoxIcon::error ? QMessageBox::Critical : QMessageBox::NoIcon,
                        shownText(call.caption), shownText(call.text), QMessageBox::Ok, parent);
        // Without this Qt guesses the format, and a text that looks like markup would be rendered
        // instead of shown as written.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    });
}

bool askYesNo(const Window& owner, std::string_view ansiText, const std::optional<std::string>& caption) {
    // runOnGuiThread yields an optional; an empty one becomes false, the same answer as No.
    return runOnGuiThread([&] {
               QWidget* parent = detail::widgetAs<QWidget>(owner.node());
               MessageBoxCall call{std::string(ansiText), caption ? *caption : std::string(kDefaultBoxTitle),
                                   parent != nullptr, BoxIcon::none};
               if (auto hook = yesNoHook().get()) return hook(call);
               QMessageBox box(QMessageBox::Question, shownText(call.caption), shownText(call.text),
                               QMessageBox::Yes | QMessageBox::No, parent);
               box.setTextFormat(Qt::PlainText);
               box.setDefaultButton(QMessageBox::No);
               box.setEscapeButton(QMessageBox::No);
               return box.exec() == QMessageBox::Yes;
           })
        .value_or(false);
}

void setYesNoBoxHook(std::function<bool(const MessageBoxCall&)> hook) {
    yesNoHook().set(std::move(hook));
}

void setMessageBoxHook(std::function<void(const MessageBoxCall&)> hook) {
    boxHook().set(std::move(hook));
}

}  // namespace mivuno::ui
