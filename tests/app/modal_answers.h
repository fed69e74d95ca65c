#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace qvn::test {

// Answers the modal dialogs a command opens, one queued answer per dialog, in order. A dialog
// that comes with no answer queued, or of another kind than the answer expects, fails the test
// and is closed, so a test never hangs on a box nobody answers.
class ModalAnswers : public QObject {
    Q_OBJECT

  public:
    ModalAnswers();
    ~ModalAnswers() override;

    template <typename Dialog> void then(std::function<void(Dialog&)> answer)
    {
        answers_.push_back({typeid(Dialog).name(), [answer](QDialog& shown) {
                                auto* dialog = qobject_cast<Dialog*>(&shown);
                                if (!dialog)
                                    return false;
                                answer(*dialog);
                                return true;
                            }});
    }

    bool allAnswered() const { return answers_.empty(); }

  private:
    struct Answer {
        std::string expected;
        std::function<bool(QDialog&)> apply;
    };

    void poll();

    QTimer timer_;
    std::deque<Answer> answers_;
    QPointer<QDialog> answered_;
    // Dialogs whose answer is still running, for instance while it waits for a dialog it opened.
    std::vector<QPointer<QDialog>> answering_;
};

} // namespace qvn::test
