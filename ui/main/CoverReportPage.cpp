/*
 * Builds the options page that edits the cover-page sender and the automatic send-report setting,
 * and moves those values between the widgets and their stores. Load fills the widgets from
 * CoverSheet and SendReportSettings. Save checks the page and writes both back, refusing when a
 * mode other than never has no absolute folder. The folder field and its browse button are enabled
 * only while a saving mode is chosen, kept in step by the radios' toggled signals and by Load.
 */
#include "CoverReportPage.h"

#include "CExFun.h"
#include "CoverSheet.h"
#include "SendReportSettings.h"

#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CoverReportPage::CoverReportPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CoverReportPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* sender = new QGroupBox(QStringLiteral("封面上的发件人"), this);
    auto* form = new QFormLayout(sender);
    edt_SenderName = new QLineEdit(sender);
    edt_SenderName->setObjectName(QStringLiteral("edt_SenderName"));
    edt_SenderName->setMaxLength(40);
    edt_SenderPhone = new QLineEdit(sender);
    edt_SenderPhone->setObjectName(QStringLiteral("edt_SenderPhone"));
    edt_SenderPhone->setMaxLength(40);
    form->addRow(QStringLiteral("姓名:"), edt_SenderName);
    form->addRow(QStringLiteral("电话:"), edt_SenderPhone);
    column->addWidget(sender);

    auto* report = new QGroupBox(QStringLiteral("传真发完后自动保存发送报告"), this);
    auto* reportColumn = new QVBoxLayout(report);
    radio_ReportNever = new QRadioButton(QStringLiteral("不保存"), report);
    radio_ReportNever->setObjectName(QStringLiteral("radio_ReportNever"));
    radio_ReportEvery = new QRadioButton(QStringLiteral("每份传真都保存"), report);
    radio_ReportEvery->setObjectName(QStringLiteral("radio_ReportEvery"));
    radio_ReportFailed = new QRadioButton(QStringLiteral("仅在有号码发送失败时保存"), report);
    radio_ReportFailed->setObjectName(QStringLiteral("radio_ReportFailed"));
    // The three radios share a parent, so Qt's auto-exclusivity keeps one of them checked. Each
    // toggle, the one turning off and the one turning on, re-evaluates the folder controls.
    for (QRadioButton* radio : {radio_ReportNever, radio_ReportEvery, radio_ReportFailed})
    {
        reportColumn->addWidget(radio);
        connect(radio, &QRadioButton::toggled, this, &CoverReportPage::UpdateFolderState);
    }
    auto* folderRow = new QHBoxLayout();
    edt_ReportFolder = new QLineEdit(report);
    edt_ReportFolder->setObjectName(QStringLiteral("edt_ReportFolder"));
    edt_ReportFolder->setPlaceholderText(QStringLiteral("保存到文件夹"));
    btn_ReportFolder = new QPushButton(QStringLiteral("浏览..."), report);
    btn_ReportFolder->setObjectName(QStringLiteral("btn_ReportFolder"));
    folderRow->addWidget(edt_ReportFolder, 1);
    folderRow->addWidget(btn_ReportFolder);
    reportColumn->addLayout(folderRow);
    column->addWidget(report);
    column->addStretch(1);
    connect(btn_ReportFolder, &QPushButton::clicked, this, &CoverReportPage::ChooseFolder);
    // Checked after the connections so that UpdateFolderState runs and the folder controls start
    // disabled before any Load.
    radio_ReportNever->setChecked(true);
}

void CoverReportPage::Load()
{
    edt_SenderName->setText(CoverSheet::SenderName());
    edt_SenderPhone->setText(CoverSheet::SenderPhone());
    const SendReportSettings settings = SendReportSettings::Load();
    radio_ReportNever->setChecked(settings.mode == SendReportSettings::Never);
    radio_ReportEvery->setChecked(settings.mode == SendReportSettings::EveryFax);
    radio_ReportFailed->setChecked(settings.mode == SendReportSettings::FailedOnly);
    edt_ReportFolder->setText(settings.folder);
    // Called directly because toggled fires only on a change: when the stored mode matches the
    // radio already checked, no signal runs.
    UpdateFolderState();
}

bool CoverReportPage::Save()
{
    // Starts from the stored settings, so only mode and folder are replaced and anything else they
    // hold is written back as read.
    SendReportSettings settings = SendReportSettings::Load();
    // Precedence: every fax, then failures only, else never.
    settings.mode = radio_ReportEvery->isChecked()    ? SendReportSettings::EveryFax
                    : radio_ReportFailed->isChecked() ? SendReportSettings::FailedOnly
                                                      : SendReportSettings::Never;
    settings.folder = edt_ReportFolder->text().trimmed();
    // The check comes before any write, so a refused page saves neither the sender nor the
    // settings. A folder typed as "reports" is refused as relative; in never mode any folder text,
    // even empty, is saved.
    if (settings.mode != SendReportSettings::Never &&
        (settings.folder.isEmpty() || !QDir::isAbsolutePath(settings.folder)))
    {
        CExFun::ShowMessage(QStringLiteral("请选择保存发送报告的文件夹"));
        return false;
    }
    CoverSheet::SetSender(edt_SenderName->text().trimmed(), edt_SenderPhone->text().trimmed());
    settings.Save();
    return true;
}

void CoverReportPage::ChooseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("保存发送报告的文件夹"), edt_ReportFolder->text());
    // An empty result means the dialog was cancelled, and the old folder stays.
    if (!folder.isEmpty())
        edt_ReportFolder->setText(folder);
}

void CoverReportPage::UpdateFolderState()
{
    const bool saving = !radio_ReportNever->isChecked();
    edt_ReportFolder->setEnabled(saving);
    btn_ReportFolder->setEnabled(saving);
}
