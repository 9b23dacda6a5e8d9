#pragma once

#include <QDialog>

class QLineEdit;

// "请输入印章密码": asks for the password of a stamp before it is armed.
class CXstampPass : public QDialog
{
    Q_OBJECT
public:
    explicit CXstampPass(QWidget* parent = nullptr);
    QString GetPassword() const { return m_strPassword; }

private slots:
    void OnOK();

private:
    QLineEdit* m_pEdit;
    QString m_strPassword;
};
