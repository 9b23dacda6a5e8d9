/*
 * Declares the add-stamp dialog: four line edits, direct access to them, and the texts the buttons
 * copy from them, which are what the getters report.
 */
#pragma once

#include <QDialog>

class QLineEdit;

// "印章": name, picture and optional password of a new stamp.
class CXAddStamp : public QDialog
{
    Q_OBJECT
public:
    explicit CXAddStamp(QWidget* parent = nullptr);

    QString GetName() const { return m_strName; }
    QString GetPath() const { return m_strPath; }
    QString GetPassword() const { return m_strPass; }

    QLineEdit* NameEdit() const { return m_pName; }
    QLineEdit* PathEdit() const { return m_pPath; }
    QLineEdit* PasswordEdit() const { return m_pPass; }
    QLineEdit* PasswordAgainEdit() const { return m_pPassAgain; }

public slots:
    void OnBtnBrowse();
    void OnBtnOk();

private:
    void TakeTypedTexts();

    QLineEdit* m_pName;
    QLineEdit* m_pPath;
    QLineEdit* m_pPass;
    QLineEdit* m_pPassAgain;
    // These are copies taken when a button is pressed, and they are empty before that.
    QString m_strName;
    QString m_strPath;
    QString m_strPass;
    QString m_strPassAgain;
};
