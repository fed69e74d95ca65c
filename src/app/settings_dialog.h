#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qvn {

struct Workspace;

// fmConfig: the settings of the open project, edited in place. It is left only through OK, which
// refuses a local folder that does not exist.
class fmConfig : public QDialog {
    Q_OBJECT

  public:
    fmConfig(QWidget& mainWindow, Workspace& ws);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* txServer = nullptr;
    QLineEdit* txUser = nullptr;
    QLineEdit* txPassword = nullptr;
    QLineEdit* txLocalFolder = nullptr;
    QLineEdit* txRemoteFolder = nullptr;
    QPushButton* btBrowse = nullptr;
    QCheckBox* ckToLowerCase = nullptr;
    QPushButton* btOK = nullptr;

  public slots:
    // Without a Cancel button, Escape and the close box do nothing.
    void reject() override {}

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void btBrowse_Click();
    void btOK_Click();

    Workspace& ws_;
};

} // namespace qvn
