#include "modal_answers.h"

#include <QApplication>
#include <algorithm>
#include <gtest/gtest.h>

namespace qvn::test {

ModalAnswers::ModalAnswers()
{
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, &ModalAnswers::poll);
    timer_.start();
}

ModalAnswers::~ModalAnswers()
{
    EXPECT_TRUE(answers_.empty()) << answers_.size() << " dialog(s) expected but never shown";
}

void ModalAnswers::poll()
{
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // A dialog stays the active modal widget until its loop has ended; answer it once per showing.
    if (answered_ && !answered_->isVisible())
        answered_ = nullptr;
    if (!dialog || dialog == answered_ || std::count(answering_.begin(), answering_.end(), dialog) > 0)
        return;
    answered_ = dialog;
    if (answers_.empty()) {
        ADD_FAILURE() << "unexpected dialog: " << dialog->metaObject()->className() << " \""
                      << dialog->windowTitle().toStdString() << "\"";
        dialog->done(QDialog::Rejected);
        return;
    }
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    // Answered from a timer of its own: an answer may open a dialog in turn, and a timer never
    // fires again while its own slot runs.
    QTimer::singleShot(0, this, [this, answer = std::move(answer), shown = QPointer<QDialog>(dialog)] {
        if (!shown)
            return;
        answering_.push_back(shown);
        const bool applied = answer.apply(*shown);
        answering_.pop_back();
        if (!applied && shown) {
            ADD_FAILURE() << "expected a " << answer.expected << ", got " << shown->metaObject()->className();
            shown->done(QDialog::Rejected);
        }
        // A dialog that is used again may be shown before the next tick sees it hidden.
        if (answered_ && !answered_->isVisible())
            answered_ = nullptr;
    });
}

} // namespace qvn::test
