#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;
struct BOOK_PEOPLE_INFO;

class Ui_CdlgPeopleInfo
{
public:
    void setupUi(QDialog* dialog);

    QTabWidget* tabWidget = nullptr;
    QWidget* tab_Page0 = nullptr;
    QWidget* tab_Page1 = nullptr;
    QWidget* tab_Page2 = nullptr;
    QLineEdit* edt_FaxNumber = nullptr;
    QLineEdit* edt_Name = nullptr;
    QLineEdit* edt_Phone = nullptr;
    QLineEdit* edt_Email = nullptr;
    QLineEdit* edt_CorpName = nullptr;
    QLineEdit* edt_department = nullptr;
    QLineEdit* edt_Principalship = nullptr;
    QLineEdit* edt_Homepage = nullptr;
    QLineEdit* edt_CorpAdrs = nullptr;
    QLineEdit* edt_PostCode = nullptr;
    QLineEdit* edt_CorpPhone = nullptr;
    QPlainTextEdit* edt_Remarks = nullptr;
    QPushButton* btn_Ok = nullptr;
    QPushButton* btn_Cancel = nullptr;
};

// One contact's texts entered, edited or viewed; the caller stores them.
// Result 1 when confirmed with a fax number and a remark of at most 280
// characters, 0 otherwise.
class CdlgPeopleInfo : public QDialog
{
    Q_OBJECT
public:
    explicit CdlgPeopleInfo(QWidget* parent);
    CdlgPeopleInfo(QWidget* parent, const BOOK_PEOPLE_INFO* people);

    void SetReadOnly();
    // Writes the twelve texts (GBK) into people; nothing else changes.
    void GetPeople(BOOK_PEOPLE_INFO* people) const;

    Ui_CdlgPeopleInfo ui;

private slots:
    void Ctl_Ok();
    void Ctl_Cancle();

private:
    void InitDialog();
};
