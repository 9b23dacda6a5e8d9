#pragma once

#include <QDialog>

#include <QList>

struct ContactImportReport;
struct ContactImportRefusal;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// What a contact import did: how many contacts were added, merged into
// ones already there, and left out, with a line per left-out row and one
// per contact added with a number not marked as a fax, that the user can
// select and copy (复制 copies them all). Not modal: the address
// book stays usable beside it.
class CdlgImportReport : public QDialog
{
    Q_OBJECT
public:
    CdlgImportReport(QWidget* parent, const QString& fileName, const ContactImportReport& report);

    QLabel* summary = nullptr;
    QPlainTextEdit* refusedRows = nullptr;
    QPlainTextEdit* notMarkedRows = nullptr;
    QPushButton* copyButton = nullptr;
    QPushButton* closeButton = nullptr;

private:
    static QString Lines(const QList<ContactImportRefusal>& rows);
    QPlainTextEdit* AddSection(QVBoxLayout* column, const QString& title, const QString& rows);
    void CopyRows();
};
