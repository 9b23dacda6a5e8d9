#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;
class QRadioButton;

// The options page "封面报告": the sender's name and phone printed on
// cover pages, and whether the client saves a send report by itself when a
// fax finishes (never, every fax, failures only) and to which folder.
class CoverReportPage : public QWidget
{
    Q_OBJECT

public:
    explicit CoverReportPage(QWidget* parent = nullptr);

    // Reads the current user's values into the page, and writes them back.
    void Load();
    // False, with the reason shown, when automatic saving has no folder.
    bool Save();

    QLineEdit* edt_SenderName = nullptr;
    QLineEdit* edt_SenderPhone = nullptr;
    QRadioButton* radio_ReportNever = nullptr;
    QRadioButton* radio_ReportEvery = nullptr;
    QRadioButton* radio_ReportFailed = nullptr;
    QLineEdit* edt_ReportFolder = nullptr;
    QPushButton* btn_ReportFolder = nullptr;

private slots:
    void ChooseFolder();
    void UpdateFolderState();
};
