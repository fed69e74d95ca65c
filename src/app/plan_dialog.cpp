#include "app/plan_dialog.h"

#include "app/counted_text.h"
#include "lang/message_numbers.h"
#include "publish/upload_command.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qvn {

namespace {

QString Text(const LanguageCatalogue& language, Message message,
             const std::vector<std::string>& arguments = {})
{
    return QString::fromStdString(CountedText(language.LanguageTextArgs(MessageNumber(message), arguments)));
}

} // namespace

PlanDialog::PlanDialog(QWidget* owner, const UploadPlan& plan, const LanguageCatalogue& language)
    : QDialog(owner)
{
    setObjectName("PlanDialog");
    setWindowTitle(Text(language, Message::PlanTitle));
    if (owner)
        setWindowIcon(owner->windowIcon());
    auto* layout = new QVBoxLayout(this);

    laRemovals =
        new QLabel(Text(language, Message::PlanRemovals, {std::to_string(plan.removals.size())}), this);
    laRemovals->setObjectName("laRemovals");
    laRemovals->setWordWrap(true);
    layout->addWidget(laRemovals);

    liRemovals = new QListWidget(this);
    liRemovals->setObjectName("liRemovals");
    liRemovals->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    liRemovals->setSelectionMode(QAbstractItemView::NoSelection);
    for (const std::string& line : plan.removals)
        liRemovals->addItem(QString::fromStdString(line));
    layout->addWidget(liRemovals);

    laIgnored = new QLabel(Text(language, Message::PlanIgnoredRemoved), this);
    laIgnored->setObjectName("laIgnored");
    laIgnored->setWordWrap(true);
    laIgnored->setVisible(plan.ignoredRemoved > 0);
    layout->addWidget(laIgnored);

    laTransfers = new QLabel(Text(language, Message::PlanTransfers,
                                  {std::to_string(plan.foldersCreated), std::to_string(plan.filesSent),
                                   SizeText(plan.bytesToSend)}),
                             this);
    laTransfers->setObjectName("laTransfers");
    laTransfers->setWordWrap(true);
    layout->addWidget(laTransfers);

    auto* buttons = new QDialogButtonBox(this);
    btUpload = buttons->addButton(Text(language, Message::PlanUploadButton), QDialogButtonBox::AcceptRole);
    btUpload->setObjectName("btUpload");
    btCancel = buttons->addButton(
        QString::fromStdString(language.LanguageText(MessageNumber(Message::CancelButton))),
        QDialogButtonBox::RejectRole);
    btCancel->setObjectName("btCancel");
    btUpload->setAutoDefault(false);
    btCancel->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(560, 380);
}

bool ConfirmUploadPlan(QWidget* owner, const UploadPlan& plan, const LanguageCatalogue& language)
{
    if (!plan.removesAnything())
        return true;
    PlanDialog dialog(owner, plan, language);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace qvn
