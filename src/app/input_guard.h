#pragma once

#include <QObject>
#include <functional>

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
    bool blocking() const { return blocking_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool belongsToWindow(QObject* object) const;

    QWidget& window_;
    std::function<void()> onEscape_;
    bool blocking_ = false;
};

} // namespace qvn
