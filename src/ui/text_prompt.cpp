/*
 * The prompt runs on the GUI thread while the caller waits. A hook, if set, answers from the
 * request alone; otherwise a QInputDialog is filled from the request and run modally.
 */
#include "ui/text_prompt.h"

#include "ui/ansi_text.h"
#include "ui/control_node.h"
#include "ui/dialog_hooks.h"

#include <QInputDialog>
#include <QLineEdit>

#include <algorithm>
#include <climits>

namespace mivuno::ui {
namespace {

detail::DialogHook<std::optional<std::string>(const TextPromptRequest&)>& promptHook() {
    static detail::DialogHook<std::optional<std::string>(const TextPromptRequest&)> hook;
    return hook;
}

}  // namespace

std::optional<std::string> promptForText(const Window& owner, const TextPromptRequest& request) {
    // Two optionals are nested: the outer is empty when runOnGuiThread gives no result, the inner
    // when the user cancels. The return folds both into nullopt.
    auto result = runOnGuiThread([&]() -> std::optional<std::string> {
        if (auto hook = promptHook().get()) return hook(request);
        QInputDialog dialog(detail::widgetAs<QWidget>(owner.node()));
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setWindowTitle(shownText(request.title));
        dialog.setLabelText(shownText(request.label));
        // fromAnsi, not shownText: the line's text is data to edit and must not be translated as
        // the title and label are.
        dialog.setTextValue(fromAnsi(request.text));
        // The line edit exists once the input mode is set; it holds the length limit.
        if (auto* line = dialog.findChild<QLineEdit*>())
            line->setMaxLength(static_cast<int>(std::min<std::size_t>(request.maxLength, INT_MAX)));
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return toAnsi(dialog.textValue());
    });
    return result ? std::move(*result) : std::nullopt;
}

void setTextPromptHook(std::function<std::optional<std::string>(const TextPromptRequest&)> hook) {
    promptHook().set(std::move(hook));
}

}  // namespace mivuno::ui
