#pragma once

#include "SendReport.h"

#include <QDialog>

class QLabel;
class QPushButton;

// Shows the send report of one sent fax, page by page, and saves it as a
// PDF or prints it through the print dialog. Deletes itself when closed.
class CdlgSendReport : public QDialog
{
    Q_OBJECT

public:
    CdlgSendReport(QWidget* parent, const SendReport& report, const QString& fileName);

    QPushButton* btn_Save = nullptr;
    QPushButton* btn_Print = nullptr;

public slots:
    void Ctl_Save();
    void Ctl_Print();

private:
    SendReport m_report;
    QString m_strFileName;
};
