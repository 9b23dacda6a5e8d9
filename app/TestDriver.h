#pragma once

// For the tests and benchmarks that run the real program: with
// TESSARY_TEST_DRIVER naming a local socket that a test listens on, the
// program connects to it and takes commands, one a line, that act on its
// windows by object name the way a user would (type, click, pick, look).
// Each command gets one answer line, "ok ..." or "error ...", in order; a
// command that waits holds back the ones after it. Without the variable
// nothing of this runs. The socket must lie in a folder of this user's
// alone (mode 0700) and be served by this user (checked with SO_PEERCRED);
// otherwise the driver is refused with a warning on standard error.
//
//   visible NAME             wait until a visible widget NAME exists
//   text NAME [PART]         its text (a tree's items as JSON, a list's
//                            items tab-separated); with PART,
//                            wait until it holds PART
//   rows NAME [MIN]          top-level rows of an item view (a tree widget or
//                            a view over a table model); waits for MIN
//   items NAME               the rows of an item view, as a JSON array
//   set NAME TEXT            type into a line edit, combo box or text box
//   click NAME               press a button or trigger an action
//   pick NAME TEXT           make the tree item starting with TEXT current
//   select NAME ROW          make the top-level row current
//   press NAME ROW [HOW]     press and release the mouse on a top-level row
//                            of a tree through the window system's path;
//                            HOW is left (the default), right or double
//   press NAME               the same on the centre of any other widget
//                            (a button whose menu pops up on the press)
//   menu TEXT                wait for an open pop-up menu and click its
//                            entry starting with TEXT (error, menu closed,
//                            when it has none)
//   save PATH...             the next file dialog is answered with the paths
//   answer yes|no|ok         the button later message boxes are answered
//                            with, when they offer it (Ok otherwise)
//   shown NAME               how many visible widgets NAME names, at once
//                            (0 when none is, or none exists)
//   made CLASS               how many windows of that class the program has
//                            made since the driver started, hidden ones and
//                            those gone again included
//   state NAME               a window's state: visible or hidden, then
//                            minimized, maximized, active as they hold
//   call NAME SLOT [ARG]     invoke a slot, with one text argument or none
//   files NAME PATH...       click NAME; the next file dialog it opens is
//                            answered with the paths, as if chosen in it
//   grab NAME FILE           save a picture of the widget
//
// NAME may be a path of object names, "CdlgLogin/btn_Login"; the first
// visible match wins. Fields are separated by tabs.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QLocalSocket>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <memory>

class QAbstractItemView;
class QWidget;
class QueuedFileAnswers;

class TestDriver : public QObject
{
    Q_OBJECT

public:
    static void StartFromEnvironment();
    ~TestDriver() override;

private:
    explicit TestDriver(const QString& socketName);
    void ReadCommands();
    void RunPending();
    // True when the command is done (its answer sent).
    bool Run(const QStringList& command);
    bool RunWithoutName(const QStringList& command);
    bool RunOnModelView(const QString& verb, const QString& argument, QAbstractItemView* view);
    void Answer(QByteArray line);
    static QObject* Find(const QString& path);
    static QString TextOf(QObject* object);
    // Presses a button or triggers an action once the answer is out.
    static void Press(QObject* object);
    // Every window is noted as it gets its first widgets.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void NoteWindow(QObject* window);

    QLocalSocket m_socket;
    QByteArray m_buffer;
    QList<QStringList> m_pending;
    QTimer m_poll;
    QElapsedTimer m_waiting; // how long the first pending command has waited
    std::unique_ptr<QueuedFileAnswers> m_fileAnswers;
    // By class name: the windows living, each counted once (a window is
    // seen as each class of its own while it is made), and how many were
    // made.
    QHash<QString, QSet<QObject*>> m_windows;
    QHash<QString, int> m_windowsMade;
};
