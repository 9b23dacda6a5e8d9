#pragma once

#include <QDialog>

struct ContactImportReport;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// What a contact import did: how many contacts were added, merged into
// ones already there, and left out, with a line per left-out row that the
// user can select and copy (复制 copies them all). Not modal: the address
// book stays usable beside it.
class CdlgImportReport : public QDialog
{
    Q_OBJECT
public:
    CdlgImportReport(QWidget* parent, const QString& fileName, const ContactImportReport& report);

    QLabel* summary = nullptr;
    QPlainTextEdit* refusedRows = nullptr;
    QPushButton* copyButton = nullptr;
    QPushButton* closeButton = nullptr;

private:
    void CopyRows();
};
