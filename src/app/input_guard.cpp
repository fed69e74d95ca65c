/*
 * Filters the events of the whole application and swallows user input aimed at one window while
 * blocking is on. eventFilter decides in steps: what is not input or belongs elsewhere passes,
 * Escape is reported, and then blocking holds back the rest except scrolling of the list. The
 * guard owns neither the window nor the list, so both must live as long as it may still use them.
 */
#include "app/input_guard.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWidget>

namespace qvn {

namespace {

// Paint, timer and resize events are not in this list, so a blocked window still redraws and can
// show progress.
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
    // A filter on the application object sees events before their receivers do, so this one covers
    // child widgets created later as well.
    QCoreApplication::instance()->installEventFilter(this);
}

InputGuard::~InputGuard()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool InputGuard::belongsToWindow(QObject* object) const
{
    // window() gives the top-level widget above this one, so a button in a message box yields the
    // box and not window_, even when the box is a child of window_.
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

bool InputGuard::scrollsList(QObject* watched, QEvent* event) const
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!list_ || !widget || (widget != list_ && !list_->isAncestorOf(widget)))
        return false;
    switch (event->type()) {
    case QEvent::Wheel:
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // Presses on the list's rows stay blocked, since they could change the selection; presses
        // on its scroll bars pass.
        return qobject_cast<QScrollBar*>(widget) != nullptr;
    default:
        return false;
    }
}

// Uses list_ unchecked, so the caller must know it is set. A key held with a modifier, such as
// Ctrl+End, scrolls nothing.
void InputGuard::scrollByKey(const QKeyEvent& key) const
{
    if (key.modifiers() != Qt::NoModifier)
        return;
    QScrollBar* down = list_->verticalScrollBar();
    QScrollBar* across = list_->horizontalScrollBar();
    switch (key.key()) {
    case Qt::Key_Up:
        down->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        down->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_PageUp:
        down->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        down->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Home:
        down->triggerAction(QAbstractSlider::SliderToMinimum);
        break;
    case Qt::Key_End:
        down->triggerAction(QAbstractSlider::SliderToMaximum);
        break;
    case Qt::Key_Left:
        across->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Right:
        across->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    default:
        break;
    }
}

bool InputGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (!IsInput(event->type()) || !belongsToWindow(watched))
        return false;
    // This stands before the blocking test so that Escape is reported during a run, although the
    // key itself is then swallowed.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        onEscape_();
    if (!blocking_ || scrollsList(watched, event))
        return false;
    if (event->type() == QEvent::KeyPress && list_ && watched == list_)
        scrollByKey(*static_cast<QKeyEvent*>(event));
    // An accepted override keeps the key from being taken as a menu shortcut.
    if (event->type() == QEvent::ShortcutOverride)
        event->accept();
    // Returning true ends delivery, so the receiver gets nothing of the event.
    return true;
}

} // namespace qvn
