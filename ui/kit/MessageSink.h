#pragma once

#include <QMap>
#include <QMessageBox>
#include <QString>

class QWidget;

// How a box looks beyond its texts: its window hints (the dialog's own when
// none), a window icon (a resource path; none when empty) and whether the
// user may resize it.
struct MessageBoxLook
{
    Qt::WindowFlags flags;
    QString windowIcon;
    bool fixedSize = false;
    // Texts of the box's own for some buttons ("删除" in place of "确定").
    QMap<QMessageBox::StandardButton, QString> buttonTexts;
};

// What a test puts in place of the message boxes: it keeps the texts and
// answers with a button chosen beforehand.
class IMessageRecorder
{
public:
    virtual ~IMessageRecorder() = default;
    virtual QMessageBox::StandardButton Record(QMessageBox::Icon icon, const QString& title,
                                               const QString& text,
                                               QMessageBox::StandardButtons buttons) = 0;
    // A box with a look of its own; a recorder that keeps the button texts
    // looks at it.
    virtual QMessageBox::StandardButton Record(QMessageBox::Icon icon, const QString& title,
                                               const QString& text,
                                               QMessageBox::StandardButtons buttons,
                                               const MessageBoxLook& /*look*/)
    {
        return Record(icon, title, text, buttons);
    }
};

// The one way every program puts a message box in front of the user. A box
// given no title (or blanks) is titled with the program's title (its
// application name unless the program sets one), never left blank.
class MessageSink
{
public:
    static MessageSink& Instance();

    static QString TitleOrProgram(const QString& title);
    // The title of boxes given none ("Marovia电子传真"); empty: the
    // application name.
    void SetProgramTitle(const QString& title) { m_programTitle = title; }

    QMessageBox::StandardButton Show(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                     const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    QMessageBox::StandardButton Show(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                     const QString& text, QMessageBox::StandardButtons buttons,
                                     const MessageBoxLook& look);

    // Makes a box at least as wide as its title needs.
    static void WidenForTitle(QMessageBox& box);

    QMessageBox::StandardButton Information(QWidget* parent, const QString& title,
                                            const QString& text);
    QMessageBox::StandardButton Warning(QWidget* parent, const QString& title, const QString& text);
    QMessageBox::StandardButton Question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Yes |
                                                                                QMessageBox::No);

    // A question whose two buttons say what they do ("删除", "取消"); true
    // for the first.
    bool Confirm(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                 const QString& acceptText, const QString& rejectText);

    // Null restores the real message boxes.
    void SetRecorder(IMessageRecorder* recorder) { m_pRecorder = recorder; }
    IMessageRecorder* Recorder() const { return m_pRecorder; }

private:
    IMessageRecorder* m_pRecorder = nullptr;
    QString m_programTitle;
};
