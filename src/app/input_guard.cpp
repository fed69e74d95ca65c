#include "app/input_guard.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace qvn {

namespace {

bool IsInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

InputGuard::InputGuard(QWidget& window, std::function<void()> onEscape)
    : window_(window), onEscape_(std::move(onEscape))
{
    QCoreApplication::instance()->installEventFilter(this);
}

InputGuard::~InputGuard()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool InputGuard::belongsToWindow(QObject* object) const
{
    if (auto* widget = qobject_cast<QWidget*>(object))
        return widget->window() == &window_;
    // Menu shortcuts arrive at the actions, which hang below the window.
    if (qobject_cast<QAction*>(object)) {
        for (QObject* parent = object->parent(); parent; parent = parent->parent())
            if (parent == &window_)
                return true;
    }
    return false;
}

bool InputGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (!IsInput(event->type()) || !belongsToWindow(watched))
        return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        onEscape_();
    if (!blocking_)
        return false;
    // An accepted override keeps the key from being taken as a menu shortcut.
    if (event->type() == QEvent::ShortcutOverride)
        event->accept();
    return true;
}

} // namespace qvn
