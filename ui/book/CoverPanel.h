#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTimer;

// The compose window's cover page part: the 封面 choice (none by default,
// then the templates of the cover folder), the 备注 typed for the page and
// a preview of page 1 as it will be sent. The window tells it what the
// page says of the fax (recipient line, subject, pages); the preview is
// drawn a moment after the last change, so typing stays quick.
class CoverPanel : public QWidget
{
    Q_OBJECT

public:
    explicit CoverPanel(QWidget* parent);

    // The template name stored with the fax; empty for none.
    QString CoverName() const;
    QString Note() const;
    // Selects the named template (none when the name is empty or unknown:
    // a template file taken away falls back to none, and the user sees it).
    void SetCover(const QString& name, const QString& note);
    // No cover can be chosen, and why (a fax sent on carries its own).
    void Lock(const QString& reason);

    // What the page says of the fax; the preview follows. when: the timed
    // sending time, 0 for at once (the page then shows the time now).
    void SetFaxDetails(const QString& recipient, const QString& subject, int pages,
                       qint64 when = 0);

    // The last preview drawn, at its size on screen; null without a cover.
    QImage PreviewImage() const { return m_preview; }
    // What is wrong with the chosen template, shown under the choice; empty
    // when nothing.
    QString Warning() const;
    // Draws the preview now instead of after the pause.
    Q_INVOKABLE void RedrawNow();

    QComboBox* combo_Cover = nullptr;
    QPlainTextEdit* edt_CoverNote = nullptr;
    QLabel* lbl_Preview = nullptr;
    QLabel* lbl_Warning = nullptr;

private:
    void ScheduleRedraw();
    void Redraw();

    QTimer* m_pRedraw = nullptr;
    QString m_strRecipient;
    QString m_strSubject;
    int m_nPages = 0;
    qint64 m_nWhen = 0;
    QImage m_preview;
};
