#pragma once

#include <QObject>
#include <functional>

class QAbstractScrollArea;
class QKeyEvent;
class QWidget;

namespace qvn {

// Watches every event of the application for one window. While blocking, the window takes no
// input (keys, shortcuts, mouse, wheel), so no command can start in the middle of a run, but
// other windows, such as a message box the run opens, still work. The Escape key pressed in the
// window is reported whether blocking or not.
class InputGuard : public QObject {
    Q_OBJECT

  public:
    InputGuard(QWidget& window, std::function<void()> onEscape);
    ~InputGuard() override;

    void setBlocking(bool blocking) { blocking_ = blocking; }
    // While blocking, this list of the window still scrolls: the wheel over it, its scroll bars,
    // and the keys that move through it (they scroll it without moving its current row).
    void letScroll(QAbstractScrollArea* list) { list_ = list; }
    bool blocking() const { return blocking_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool belongsToWindow(QObject* object) const;
    bool scrollsList(QObject* watched, QEvent* event) const;
    // Scrolls the list for a key that moves through it.
    void scrollByKey(const QKeyEvent& key) const;

    QWidget& window_;
    std::function<void()> onEscape_;
    bool blocking_ = false;
    QAbstractScrollArea* list_ = nullptr;
};

} // namespace qvn
