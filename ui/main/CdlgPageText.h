#pragma once

#include <QDialog>

class QPlainTextEdit;

// The text read off a fax's pages (识别的文字), to read and to copy.
class CdlgPageText : public QDialog
{
    Q_OBJECT
public:
    explicit CdlgPageText(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const;

private:
    void CopyAll();

    QPlainTextEdit* m_pText = nullptr;
};
