/*
 * Makes a frameless, wrapping multi-line edit and then fills it through the handle.
 */
#include "ui/edit.h"

#include "ui/control_node.h"

#include <QPlainTextEdit>

namespace mivuno::ui {

Edit addEdit(const Container& parent, int id, std::string_view ansiText, Rect where) {
    Edit made = detail::makeControl<Edit>(parent, id, where, [](QWidget* area) {
        auto* edit = new QPlainTextEdit(area);
        edit->setFrameShape(QFrame::NoFrame);
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Tab is typed into the text instead of moving the focus.
        edit->setTabChangesFocus(false);
        return edit;
    });
    // Going through setText gives the first text the same line break handling as later ones.
    made.setText(ansiText);
    return made;
}

}  // namespace mivuno::ui
