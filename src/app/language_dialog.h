#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

namespace qvn {

class LanguageCatalogue;

// The language choice (object name fmLanguage): the languages of the language file; OK stores the chosen one
// there. Escape leaves without a choice, which also keeps the dialog from trapping the user when the list is
// empty.
class LanguageDialog : public QDialog {
    Q_OBJECT

  public:
    LanguageDialog(QWidget& mainWindow, LanguageCatalogue& language);

    QListWidget* languageList = nullptr;
    QPushButton* okButton = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void okClicked();
    void activate();

    LanguageCatalogue& language_;
};

} // namespace qvn
