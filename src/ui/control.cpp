/*
 * Carries out a handle's operations: most go through the node it holds to the widget on the GUI
 * thread, with a fallback value for a query that finds no widget. Nodes form a tree, which
 * registerControl() fills and Container::findNode() searches under the parent node's lock, so a
 * lookup needs no GUI thread. Text passes through putText() and takeText(), which choose by the
 * widget's Qt class and have to handle the same classes.
 */
#include "ui/control.h"

#include "ui/ansi_text.h"
#include "ui/control_node.h"

#include <QAbstractButton>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace mivuno::ui {
namespace detail {

void Node::adopt(NodePtr made) {
    std::lock_guard<std::mutex> hold(lock);
    // The parent shares ownership of the child's node. A repeated identifier is kept too, and as
    // children stay in the order they were made, child() returns the earliest.
    children.push_back(std::move(made));
}

NodePtr Node::child(int childId) const {
    std::lock_guard<std::mutex> hold(lock);
    for (const NodePtr& c : children) {
        if (c->id == childId) return c;
    }
    return nullptr;
}

NodePtr registerControl(const NodePtr& parent, int id, ControlKind kind, QWidget* widget) {
    auto node = std::make_shared<Node>(id, kind, widget);
    if (parent) parent->adopt(node);
    return node;
}

}  // namespace detail

namespace {

// An edit holds its line breaks as CR LF, as the window system's multi-line edit gives them to a reader; a
// text set with LF or a lone CR gets the same breaks.
QString editTextFromBreaks(const QString& text) {
    QString out = text;
    // The pairs go first: if lone CRs were replaced before them, "a\r\nb" would become "a\n\nb",
    // one break turned into two.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

QString editTextWithCrLf(const QString& text) {
    QString out = text;
    // Expects bare LFs, as toPlainText() gives them; a CR LF already in the text would come out as
    // CR CR LF.
    out.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return out;
}

// The window test comes last, so a top-level edit or label gets its own text and not a title. A
// widget that matches no branch is left unchanged, and takeText() gives an empty string for it.
void putText(QWidget& w, const QString& text) {
    if (auto* edit = dynamic_cast<QPlainTextEdit*>(&w)) {
        edit->setPlainText(editTextFromBreaks(text));
    } else if (auto* line = dynamic_cast<QLineEdit*>(&w)) {
        line->setText(text);
    } else if (auto* label = dynamic_cast<QLabel*>(&w)) {
        label->setText(text);
    } else if (auto* button = dynamic_cast<QAbstractButton*>(&w)) {
        button->setText(text);
    } else if (w.isWindow()) {
        w.setWindowTitle(text);
    }
}

QString takeText(const QWidget& w) {
    if (auto* edit = dynamic_cast<const QPlainTextEdit*>(&w)) return editTextWithCrLf(edit->toPlainText());
    if (auto* line = dynamic_cast<const QLineEdit*>(&w)) return line->text();
    if (auto* label = dynamic_cast<const QLabel*>(&w)) return label->text();
    if (auto* button = dynamic_cast<const QAbstractButton*>(&w)) return button->text();
    if (w.isWindow()) return w.windowTitle();
    return {};
}

}  // namespace

bool Control::exists() const {
    return detail::askWidget<QWidget>(node_, false, [](QWidget&) { return true; });
}

int Control::id() const {
    // Reads the node and not the widget, so it needs no GUI thread and still answers once the
    // widget is gone.
    return node_ ? node_->id : -1;
}

void Control::setEnabled(bool enabled) {
    detail::changeWidget<QWidget>(node_, [enabled](QWidget& w) { w.setEnabled(enabled); });
}

bool Control::isEnabled() const {
    return detail::askWidget<QWidget>(node_, false, [](QWidget& w) { return w.isEnabled(); });
}

void Control::setVisible(bool visible) {
    detail::changeWidget<QWidget>(node_, [visible](QWidget& w) { w.setVisible(visible); });
}

bool Control::isVisible() const {
    return detail::askWidget<QWidget>(node_, false, [](QWidget& w) { return w.isVisible(); });
}

void Control::setText(std::string_view ansi) {
    // An edit's contents are the user's; the texts of labels and buttons are the program's, shown translated.
    detail::changeWidget<QWidget>(node_, [ansi](QWidget& w) {
        const bool users = dynamic_cast<QPlainTextEdit*>(&w) || dynamic_cast<QLineEdit*>(&w);
        putText(w, users ? fromAnsi(ansi) : shownText(ansi));
    });
}

// Shows the text as given on every kind of control; setText() is the one that translates.
void Control::setTextUtf16(std::u16string_view text) {
    detail::changeWidget<QWidget>(node_, [text](QWidget& w) { putText(w, fromUtf16(text)); });
}

std::string Control::text(std::size_t capacity) const {
    return detail::askWidget<QWidget>(node_, std::string(), [capacity](QWidget& w) {
        // The cut follows the conversion because capacity counts ANSI bytes: with capacity 4, a
        // text of two double-byte characters gives only the first, 2 bytes.
        return cutToCapacity(toAnsi(takeText(w)), capacity);
    });
}

void Control::setFont(const QFont& font) {
    detail::changeWidget<QWidget>(node_, [&font](QWidget& w) { w.setFont(font); });
}

void Control::setGeometry(Rect where) {
    detail::changeWidget<QWidget>(
        node_, [where](QWidget& w) { w.setGeometry(where.x, where.y, where.width, where.height); });
}

Rect Control::geometry() const {
    return detail::askWidget<QWidget>(node_, Rect{}, [](QWidget& w) {
        const QRect g = w.geometry();
        return Rect{g.x(), g.y(), g.width(), g.height()};
    });
}

void Control::repaint() {
    detail::changeWidget<QWidget>(node_, [](QWidget& w) { w.repaint(); });
}

void Control::raise() {
    detail::changeWidget<QWidget>(node_, [](QWidget& w) { w.raise(); });
}

void Control::setAcceptsDrops(bool accept) {
    detail::changeWidget<QWidget>(node_, [accept](QWidget& w) { w.setAcceptDrops(accept); });
}

QWidget* Control::widget() const {
    // The widget pointer is read on the GUI thread only; a call from another thread gets nullptr
    // even while the control stands.
    if (!node_ || !isGuiThread()) return nullptr;
    return node_->widget.data();
}

detail::NodePtr Container::findNode(int id, ControlKind kind) const {
    if (!node_) return nullptr;
    detail::NodePtr found = node_->child(id);
    // Only the first child with the identifier is tested: if it is a label and a button with the
    // same identifier follows, a search for the button finds nothing.
    if (!found || (kind != ControlKind::any && found->kind != kind)) return nullptr;
    return found;
}

}  // namespace mivuno::ui
