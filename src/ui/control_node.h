// Inside the window layer: the record behind every control handle (its widget, kind, identifier and children)
// and the two helpers that carry an operation on its widget to the GUI thread.
#pragma once

#include "ui/control.h"
#include "ui/gui_thread.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <mutex>
#include <vector>

namespace mivuno::ui::detail {

struct Node {
    Node(int controlId, ControlKind controlKind, QWidget* made)
        : id(controlId), kind(controlKind), widget(made) {}

    const int id;
    const ControlKind kind;
    // Set when the node is made on the GUI thread; read only there (it turns null when the widget is
    // destroyed).
    const QPointer<QWidget> widget;

    mutable std::mutex lock;
    std::vector<NodePtr> children;  // in order of creation; guarded by lock

    void adopt(NodePtr child);
    NodePtr child(int childId) const;
};

// The widget of node as a W on the GUI thread, or nullptr when it is gone or is not a W.
template <typename W>
W* widgetAs(const NodePtr& node) {
    return node ? dynamic_cast<W*>(node->widget.data()) : nullptr;
}

// Runs change(W&) on the GUI thread; nothing when the widget is gone.
template <typename W, typename F>
void changeWidget(const NodePtr& node, F&& change) {
    if (!node) return;
    runOnGuiThread([&] {
        if (W* w = widgetAs<W>(node)) change(*w);
    });
}

// Returns ask(W&) from the GUI thread; none when the widget is gone or the call did not run.
template <typename W, typename R, typename F>
R askWidget(const NodePtr& node, R none, F&& ask) {
    if (!node) return none;
    auto result = runOnGuiThread([&]() -> R {
        W* w = widgetAs<W>(node);
        return w ? static_cast<R>(ask(*w)) : none;
    });
    return result ? std::move(*result) : none;
}

// Calls a notice handler on the GUI thread. It runs as a copy, since a handler may replace itself while it
// runs; an exception it throws ends only the handler and never unwinds through Qt's event dispatch.
template <typename... Args>
void notify(const std::function<void(Args...)>& handler, Args... args) {
    if (!handler) return;
    auto copy = handler;
    try {
        copy(std::move(args)...);
    } catch (...) {
    }
}

// Makes a node for a widget just made on the GUI thread and files it under parent.
NodePtr registerControl(const NodePtr& parent, int id, ControlKind kind, QWidget* widget);

// Makes a child control of kind C on the GUI thread: make(parentWidget) builds the widget, which is then
// placed at where, shown with its parent, and filed under its identifier. An empty handle when the parent is
// gone.
template <typename C, typename Make>
C makeControl(const Container& parent, int id, Rect where, Make&& make) {
    auto made = runOnGuiThread([&]() -> NodePtr {
        QWidget* area = widgetAs<QWidget>(parent.node());
        if (!area) return nullptr;
        QWidget* w = make(area);
        w->setGeometry(where.x, where.y, where.width, where.height);
        w->show();
        return registerControl(parent.node(), id, C::kKind, w);
    });
    return C(made ? std::move(*made) : nullptr);
}

}  // namespace mivuno::ui::detail
