/*
 * Reads and writes the clipboard's text on the GUI thread, converting between Qt strings and ANSI
 * bytes there.
 */
#include "ui/clipboard.h"

#include "ui/ansi_text.h"
#include "ui/gui_thread.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace mivuno::ui {

std::optional<std::string> clipboardText() {
    auto result = runOnGuiThread([]() -> std::optional<std::string> {
        QClipboard* clipboard = QGuiApplication::clipboard();
        const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
        if (!mime || !mime->hasText()) return std::nullopt;
        return toAnsi(mime->text());
    });
    // The outer optional is empty when the call did not run, the inner one when no text was held;
    // both become nullopt.
    return result ? std::move(*result) : std::nullopt;
}

void setClipboardText(std::string_view ansi) {
    runOnGuiThread([ansi] {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(fromAnsi(ansi));
    });
}

}  // namespace mivuno::ui
