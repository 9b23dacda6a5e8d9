#include "MessageSink.h"

#include "CExFun.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGridLayout>
#include <QIcon>
#include <QLayout>

namespace {

// The program's standard message box: information icon, the program's title, on top,
// close button only, fixed size.
void ShowStandardMessage(const QString& text)
{
    MessageBoxLook look;
    // A title bar with the close button alone; the title hint keeps the bar
    // on window managers that draw only what is asked for.
    look.flags = Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
    look.windowIcon = QStringLiteral(":/other/Resources/transparent.png");
    look.fixedSize = true;
    MessageSink::Instance().Show(nullptr, QMessageBox::Information, QString(), text,
                                 QMessageBox::Ok, look);
}

// Every program that links the window kit shows the helpers' messages in it.
const bool g_installedAsShower = (CExFun::SetMessageShower(&ShowStandardMessage), true);

} // namespace

QString MessageSink::TitleOrProgram(const QString& title)
{
    if (!title.trimmed().isEmpty())
        return title;
    const QString program = Instance().m_programTitle;
    return program.isEmpty() ? QCoreApplication::applicationName() : program;
}

MessageSink& MessageSink::Instance()
{
    static MessageSink sink;
    return sink;
}

void MessageSink::WidenForTitle(QMessageBox& box)
{
    // The box is as wide as its text needs; a short question under a long
    // title would have the window manager cut the title. Room is left for
    // the title bar's icon and buttons.
    constexpr int kTitleBarRoom = 160;
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr)
        return;
    const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarRoom;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

QMessageBox::StandardButton MessageSink::Show(QWidget* parent, QMessageBox::Icon icon,
                                              const QString& givenTitle, const QString& text,
                                              QMessageBox::StandardButtons buttons)
{
    const QString title = TitleOrProgram(givenTitle);
    if (m_pRecorder)
        return m_pRecorder->Record(icon, title, text, buttons);
    QMessageBox box(icon, title, text, buttons, parent);
    WidenForTitle(box);
    return QMessageBox::StandardButton(box.exec());
}

QMessageBox::StandardButton MessageSink::Show(QWidget* parent, QMessageBox::Icon icon,
                                              const QString& givenTitle, const QString& text,
                                              QMessageBox::StandardButtons buttons,
                                              const MessageBoxLook& look)
{
    const QString title = TitleOrProgram(givenTitle);
    if (m_pRecorder)
        return m_pRecorder->Record(icon, title, text, buttons, look);
    QMessageBox box(icon, title, text, buttons, parent);
    for (auto it = look.buttonTexts.cbegin(); it != look.buttonTexts.cend(); ++it)
        if (QAbstractButton* button = box.button(it.key()))
            button->setText(it.value());
    if (look.flags)
        box.setWindowFlags(Qt::Dialog | look.flags);
    if (!look.windowIcon.isEmpty())
        box.setWindowIcon(QIcon(look.windowIcon));
    if (look.fixedSize)
        box.layout()->setSizeConstraint(QLayout::SetFixedSize);
    WidenForTitle(box);
    return QMessageBox::StandardButton(box.exec());
}

QMessageBox::StandardButton MessageSink::Information(QWidget* parent, const QString& title,
                                                     const QString& text)
{
    return Show(parent, QMessageBox::Information, title, text);
}

QMessageBox::StandardButton MessageSink::Warning(QWidget* parent, const QString& title,
                                                 const QString& text)
{
    return Show(parent, QMessageBox::Warning, title, text);
}

QMessageBox::StandardButton MessageSink::Question(QWidget* parent, const QString& title,
                                                  const QString& text,
                                                  QMessageBox::StandardButtons buttons)
{
    return Show(parent, QMessageBox::Question, title, text, buttons);
}

bool MessageSink::Confirm(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                          const QString& text, const QString& acceptText, const QString& rejectText)
{
    MessageBoxLook look;
    look.buttonTexts = {{QMessageBox::Ok, acceptText}, {QMessageBox::Cancel, rejectText}};
    return Show(parent, icon, title, text, QMessageBox::Ok | QMessageBox::Cancel, look) ==
           QMessageBox::Ok;
}
