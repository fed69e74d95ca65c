#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

namespace qvn {

class LanguageCatalogue;

// fmLanguage: the languages of the language file; OK stores the chosen one there. Escape leaves
// without a choice, which also keeps the dialog from trapping the user when the list is empty.
class fmLanguage : public QDialog {
    Q_OBJECT

  public:
    fmLanguage(QWidget& mainWindow, LanguageCatalogue& language);

    QListWidget* liSelect = nullptr;
    QPushButton* btOK = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void btOK_Click();
    void activate();

    LanguageCatalogue& language_;
};

} // namespace qvn
