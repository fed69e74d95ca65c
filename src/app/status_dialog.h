#pragma once

#include <QDialog>
#include <array>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;

namespace qvn {

class LanguageCatalogue;

// The status choice (object name fmStatus): one of the four statuses a user may give entries by
// hand. The caller and the dialog exchange one number: the status to preselect before it is
// shown, the chosen status after it closes, or kNoStatus when it was cancelled (and between uses).
class StatusDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kNoStatus = -2;

    explicit StatusDialog(QWidget& mainWindow);

    // The captions in the language now chosen.
    void retranslate(const LanguageCatalogue& language);

    void setExchangeValue(int value) { exchangeValue_ = value; }
    int exchangeValue() const { return exchangeValue_; }

    // Index = status + 1: I, -, M, X from the top.
    std::array<QRadioButton*, 4> statusOptions{};
    // Below the options: what I does beside a rule.
    QLabel* rulesNote = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void okClicked();
    // The note takes the lines its text needs; the buttons and the dialog's height follow.
    void placeNote();

    QWidget& mainWindow_;
    QButtonGroup* options_ = nullptr;
    int exchangeValue_ = kNoStatus;
};

} // namespace qvn
