/*
 * Lets a test process drive the client's windows over a local socket named by an environment
 * variable. Commands arrive as lines of tab-separated words, and each is answered with one line
 * that starts with "ok" or "error". ReadCommands queues the lines in m_pending, and RunPending
 * runs them strictly in order. A command whose object or condition is not there yet returns false
 * and is retried every kPollMs until it succeeds or kWaitLimitMs passes. Objects are found by
 * slash-separated object names starting from the top-level widgets, with shown ones preferred. An
 * application-wide event filter counts windows per class, and QueuedFileAnswers stands in for file
 * dialogs while answers are queued.
 */
#include "TestDriver.h"

#include "FileDialogs.h"
#include "FileMessageRecorder.h"
#include "LocalPeer.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>

// Qt's own entry for mouse input from the window system, the one its test
// library uses: the event takes the path a real click takes (the pressed
// buttons, double-click detection, pop-up menus taking the mouse).
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button,
                                      QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);

namespace
{
// Interval of the retry timer while the first pending command keeps failing.
constexpr int kPollMs = 5;
// How long one command may keep failing before it is answered "error waited too long" and dropped:
// 120000 ms, two minutes.
constexpr qint64 kWaitLimitMs = 120000;

// Objects that are not widgets, such as actions, always count as shown; a widget counts only when
// isVisible, which also needs its ancestors to be visible.
bool IsShown(QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    return widget == nullptr || widget->isVisible();
}

// Objects named name below (or at) the roots, shown ones first.
QList<QObject*> Named(const QList<QObject*>& roots, const QString& name)
{
    // Two lists put every shown match ahead of every hidden one, while each list keeps the order
    // of the roots and of findChildren.
    QList<QObject*> shown;
    QList<QObject*> hidden;
    for (QObject* root : roots)
    {
        QList<QObject*> found = root->findChildren<QObject*>(name);
        // findChildren does not include the root itself, so a root with the name goes first in its
        // own list.
        if (root->objectName() == name)
            found.prepend(root);
        for (QObject* object : found)
            (IsShown(object) ? shown : hidden).append(object);
    }
    return shown + hidden;
}

// Breadth first over every item, comparing column 0 only; the first prefix match wins, so an empty
// text picks the first top-level item; null when nothing matches.
QTreeWidgetItem* ItemStartingWith(QTreeWidget* tree, const QString& text)
{
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        items << tree->topLevelItem(i);
    while (!items.isEmpty())
    {
        QTreeWidgetItem* item = items.takeFirst();
        if (item->text(0).startsWith(text))
            return item;
        for (int i = 0; i < item->childCount(); ++i)
            items << item->child(i);
    }
    return nullptr;
}

// A press and a release of button at pos of the widget, as the window system
// would deliver them; the release comes in a later event, as a user's does,
// so a menu the press opens is open when it lands. Clicks are a second apart
// in the events' clock, so two never make a double click unless asked.
void SendClick(QWidget* widget, QPoint pos, Qt::MouseButton button, bool doubleClick = false)
{
    // Static, so the timestamps keep rising across every click the driver sends.
    static int clock = 0;
    QWidget* top = widget->window();
    // Guarded because the window may go away before the queued events run; the timers below use it
    // as their context, so they are dropped with it.
    QPointer<QWindow> window = top->windowHandle();
    if (window.isNull())
        return;
    // The window-system entry takes coordinates of the top-level widget, whose QWindow receives
    // the event.
    const QPointF local = widget->mapTo(top, pos);
    const QPointF global = widget->mapToGlobal(pos);
    const auto send = [=](QEvent::Type type, int time)
    {
        // The press reports the button as held in the state, the release reports none held; the
        // separate button argument names the one that changed.
        if (!window.isNull())
            qt_handleMouseEvent(window, local, global,
                                type == QEvent::MouseButtonPress ? button : Qt::NoButton, button,
                                type, Qt::NoModifier, time);
    };
    clock += 1000;
    const int time = clock;
    // The press runs on a later event-loop turn than this call, and the release on the turn after
    // it. For the third click, time is 3000 and the release is 3010; a double click adds a press
    // at 3020 and a release at 3030.
    QTimer::singleShot(0, window,
                       [=]
                       {
                           send(QEvent::MouseButtonPress, time);
                           QTimer::singleShot(0, window,
                                              [=]
                                              {
                                                  send(QEvent::MouseButtonRelease, time + 10);
                                                  if (!doubleClick)
                                                      return;
                                                  send(QEvent::MouseButtonPress, time + 20);
                                                  send(QEvent::MouseButtonRelease, time + 30);
                                              });
                       });
}

// The shown and enabled entry of an open pop-up menu that starts with text.
QAction* MenuEntry(QMenu* menu, const QString& text)
{
    // Separators and hidden or disabled entries are skipped; the first match in menu order wins.
    for (QAction* action : menu->actions())
        if (action->isVisible() && action->isEnabled() && !action->isSeparator() &&
            action->text().startsWith(text))
            return action;
    return nullptr;
}

QString WindowState(QWidget* window)
{
    // Space-separated words, for example "visible maximized active" or "hidden minimized".
    QStringList state;
    state << (window->isVisible() ? QStringLiteral("visible") : QStringLiteral("hidden"));
    if (window->isMinimized())
        state << QStringLiteral("minimized");
    if (window->isMaximized())
        state << QStringLiteral("maximized");
    if (window->isActiveWindow())
        state << QStringLiteral("active");
    return state.join(QLatin1Char(' '));
}

// The texts of the top-level rows, or of every item, depth first.
QJsonArray RowsOf(QTreeWidget* tree, bool everyItem)
{
    QJsonArray rows;
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        items << tree->topLevelItem(i);
    while (!items.isEmpty())
    {
        QTreeWidgetItem* item = items.takeFirst();
        QJsonArray row;
        for (int column = 0; column < tree->columnCount(); ++column)
            row.append(item->text(column));
        rows.append(row);
        // Children are prepended in reverse so they follow their parent in their own order. For A
        // with children A1 and A2, then B, the rows are A, A1, A2, B. Without everyItem the loop
        // starts at -1 and never runs.
        for (int i = everyItem ? item->childCount() - 1 : -1; i >= 0; --i)
            items.prepend(item->child(i));
    }
    return rows;
}

// The rows of a view over a table model (a view that is no tree widget).
QJsonArray RowsOf(const QAbstractItemModel& model)
{
    // Only rows directly under the model's root, each cell's display data as a string.
    QJsonArray rows;
    for (int r = 0; r < model.rowCount(); ++r)
    {
        QJsonArray row;
        for (int column = 0; column < model.columnCount(); ++column)
            row.append(model.index(r, column).data().toString());
        rows.append(row);
    }
    return rows;
}
} // namespace

// The answers of the "files" command, one queued answer for each file
// dialog; installed only while answers wait, the real dialogs otherwise.
class QueuedFileAnswers : public IFileDialogAnswerer
{
public:
    ~QueuedFileAnswers() override;
    void Queue(const QStringList& paths);

    QString OpenFileName(const QString&, const QString&, const QString&) override;
    QString SaveFileName(const QString&, const QString&, const QString&) override;
    QStringList OpenFileNames(const QString&, const QString&, const QString&) override;

private:
    QStringList Take();

    QList<QStringList> m_answers;
};

QueuedFileAnswers::~QueuedFileAnswers()
{
    // When no answers remain, Take has already removed the answerer, so it is removed here only if
    // answers are left.
    if (!m_answers.isEmpty())
        FileDialogs::Instance().SetAnswerer(nullptr);
}

void QueuedFileAnswers::Queue(const QStringList& paths)
{
    // One answer per dialog, served first in first out; each Queue reinstalls this object as the
    // answerer.
    m_answers.append(paths);
    FileDialogs::Instance().SetAnswerer(this);
}

QString QueuedFileAnswers::OpenFileName(const QString&, const QString&, const QString&)
{
    // Returns an empty string when the answer is empty or none is queued.
    return Take().value(0);
}

QString QueuedFileAnswers::SaveFileName(const QString&, const QString&, const QString&)
{
    return Take().value(0);
}

QStringList QueuedFileAnswers::OpenFileNames(const QString&, const QString&, const QString&)
{
    return Take();
}

QStringList QueuedFileAnswers::Take()
{
    const QStringList answer = m_answers.isEmpty() ? QStringList() : m_answers.takeFirst();
    // Taking the last answer removes the answerer, so the next dialog is a real one.
    if (m_answers.isEmpty())
        FileDialogs::Instance().SetAnswerer(nullptr);
    return answer;
}

void TestDriver::StartFromEnvironment()
{
    const QString name = qEnvironmentVariable("TESSARY_TEST_DRIVER");
    // With the variable unset or empty there is no driver.
    if (name.isEmpty())
        return;
    // The driver can type into and click any window: it takes commands only
    // from a socket in a folder of this user's alone, served by this user.
    QString error;
    // A relative name is refused. A connected socket whose peer is another user gets its driver
    // deleted, and every refusal is logged as a warning.
    if (!QFileInfo(name).isAbsolute())
        error = name + QStringLiteral(" is not an absolute path");
    else if (LocalPeer::IsPrivate(QFileInfo(name).absolutePath(), &error))
    {
        auto* driver = new TestDriver(name); // lives as long as the program
        if (driver->m_socket.state() != QLocalSocket::ConnectedState ||
            LocalPeer::IsSameUser(driver->m_socket.socketDescriptor()))
            return;
        error = name + QStringLiteral(" is served by another user");
        delete driver;
    }
    qWarning("test driver refused: %s", qPrintable(error));
}

TestDriver::TestDriver(const QString& socketName)
    : QObject(qApp), m_fileAnswers(std::make_unique<QueuedFileAnswers>())
{
    connect(&m_socket, &QLocalSocket::readyRead, this, &TestDriver::ReadCommands);
    connect(&m_poll, &QTimer::timeout, this, &TestDriver::RunPending);
    m_poll.setInterval(kPollMs);
    m_socket.connectToServer(socketName);
    // Blocks the start for up to five seconds while the connection is made.
    m_socket.waitForConnected(5000);
    // Installed on the application, so the filter sees the events of every object.
    qApp->installEventFilter(this);
}

TestDriver::~TestDriver() = default;

bool TestDriver::eventFilter(QObject* watched, QEvent* event)
{
    // ChildAdded on a top-level widget is taken as the sign that a window exists. A window that
    // never gets a child added is never counted.
    if (event->type() == QEvent::ChildAdded && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow())
        NoteWindow(watched);
    return false;
}

void TestDriver::NoteWindow(QObject* window)
{
    const QString name = QString::fromLatin1(window->metaObject()->className());
    // Keyed by class name. m_windowsMade counts every window ever noted, and m_windows holds only
    // the ones still alive; a window already in the living set is not counted twice.
    QSet<QObject*>& living = m_windows[name];
    if (living.contains(window))
        return;
    living.insert(window);
    ++m_windowsMade[name];
    // Removal on destruction keeps the living set current, while the made count stays.
    connect(window, &QObject::destroyed, this,
            [this, name, window] { m_windows[name].remove(window); });
}

void TestDriver::ReadCommands()
{
    // A partial line stays in m_buffer until its newline arrives. A line "text\ta/b\tSent" becomes
    // the command ["text", "a/b", "Sent"].
    m_buffer += m_socket.readAll();
    for (int end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n'))
    {
        m_pending << QString::fromUtf8(m_buffer.left(end)).split(QLatin1Char('\t'));
        m_buffer.remove(0, end + 1);
    }
    RunPending();
}

void TestDriver::RunPending()
{
    // Only the first command is tried, so one that is still waiting blocks every command behind
    // it.
    while (!m_pending.isEmpty())
    {
        // Started on a command's first try and invalidated once that command is done, so the limit
        // counts per command.
        if (!m_waiting.isValid())
            m_waiting.start();
        if (!Run(m_pending.first()))
        {
            if (m_waiting.elapsed() < kWaitLimitMs)
            {
                // Calling start on a running timer restarts it; RunPending runs again after
                // kPollMs.
                m_poll.start();
                return;
            }
            // After the limit the command is answered with an error and dropped, so the ones
            // behind it can run.
            Answer("error waited too long");
        }
        m_pending.removeFirst();
        m_waiting.invalidate();
    }
    m_poll.stop();
}

void TestDriver::Answer(QByteArray line)
{
    // A newline inside the answer becomes the two characters backslash and n, so the reader always
    // gets one line.
    line.replace('\n', "\\n"); // one answer, one line
    m_socket.write(line + '\n');
    m_socket.flush();
}

QObject* TestDriver::Find(const QString& path)
{
    QList<QObject*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        found << widget;
    // Each segment searches below the previous segment's matches. "a/b" finds objects named b at
    // or below any object named a; the path gives null if any segment matches nothing.
    for (const QString& name : path.split(QLatin1Char('/')))
        found = Named(found, name);
    return found.value(0);
}

void TestDriver::Press(QObject* object)
{
    // Queued to a later event-loop turn so that the answer goes out first; an object that is
    // neither a button nor an action is ignored.
    if (auto* button = qobject_cast<QAbstractButton*>(object))
        QTimer::singleShot(0, button, &QAbstractButton::click);
    else if (auto* action = qobject_cast<QAction*>(object))
        QTimer::singleShot(0, action, &QAction::trigger);
}

QString TestDriver::TextOf(QObject* object)
{
    if (auto* label = qobject_cast<QLabel*>(object))
        return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(object))
        return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(object))
        return combo->currentText();
    if (auto* button = qobject_cast<QAbstractButton*>(object))
        return button->text();
    if (auto* text = qobject_cast<QTextEdit*>(object))
        return text->toPlainText();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(object))
        return plain->toPlainText();
    // A tree's text is the compact JSON of every item's row, depth first; a list widget's items
    // are joined by tabs.
    if (auto* tree = qobject_cast<QTreeWidget*>(object))
        return QString::fromUtf8(QJsonDocument(RowsOf(tree, true)).toJson(QJsonDocument::Compact));
    if (auto* list = qobject_cast<QListWidget*>(object))
    {
        QStringList items;
        for (int row = 0; row < list->count(); ++row)
            items << list->item(row)->text();
        return items.join(QLatin1Char('\t'));
    }
    // Any other window gives its title, and any other object gives an empty string.
    if (auto* widget = qobject_cast<QWidget*>(object); widget && widget->isWindow())
        return widget->windowTitle();
    return QString();
}

bool TestDriver::RunWithoutName(const QStringList& command)
{
    const QString verb = command.value(0);
    if (verb == QLatin1String("menu"))
    {
        // Acts on the pop-up that is open now; until the press's queued events have opened it, the
        // command waits.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || !menu->isVisible())
            return false; // the menu opens after the press's events
        QAction* entry = MenuEntry(menu, command.value(1));
        if (entry == nullptr)
        {
            QStringList entries;
            for (QAction* action : menu->actions())
                entries << action->text() + (action->isEnabled() ? "" : " (disabled)");
            // With no matching entry the menu is closed, and the error lists every entry, marking
            // the disabled ones.
            menu->close();
            Answer("error no entry " + command.value(1).toUtf8() + " in " +
                   entries.join(QLatin1String(", ")).toUtf8());
            return true;
        }
        // Answered first, then the entry's centre is clicked with real mouse events.
        Answer("ok " + entry->text().toUtf8());
        SendClick(menu, menu->actionGeometry(entry).center(), Qt::LeftButton);
        return true;
    }
    if (verb == QLatin1String("save"))
    {
        // Queues the answers without pressing anything, for a dialog a later command opens.
        m_fileAnswers->Queue(command.mid(1));
        Answer("ok");
        return true;
    }
    if (verb == QLatin1String("answer"))
    {
        const QString button = command.value(1);
        // Any button word other than "yes" or "no" answers Ok.
        FileMessageRecorder::AnswerWith(button == QLatin1String("yes")  ? QMessageBox::Yes
                                        : button == QLatin1String("no") ? QMessageBox::No
                                                                        : QMessageBox::Ok);
        Answer("ok");
        return true;
    }
    Answer("error unknown command " + verb.toUtf8());
    return true;
}

// rows, items and select on an item view over a table model; false while
// the rows waited for are not there yet.
bool TestDriver::RunOnModelView(const QString& verb, const QString& argument,
                                QAbstractItemView* view)
{
    const QAbstractItemModel& model = *view->model();
    if (verb == QLatin1String("rows"))
    {
        // Waits until the model has at least the given number of rows; an argument that is not a
        // number gives 0, so it answers at once.
        if (model.rowCount() < argument.toInt())
            return false;
        Answer("ok " + QByteArray::number(model.rowCount()));
        return true;
    }
    if (verb == QLatin1String("items"))
    {
        Answer("ok " + QJsonDocument(RowsOf(model)).toJson(QJsonDocument::Compact));
        return true;
    }
    if (verb == QLatin1String("select"))
    {
        // An index past the last row is invalid, and the command waits for that row.
        const QModelIndex index = model.index(argument.toInt(), 0);
        if (!index.isValid())
            return false;
        view->setCurrentIndex(index);
        Answer("ok");
        return true;
    }
    return false;
}

bool TestDriver::Run(const QStringList& command)
{
    const QString verb = command.value(0);
    if (verb == QLatin1String("menu") || verb == QLatin1String("answer") ||
        verb == QLatin1String("save"))
        return RunWithoutName(command);
    if (verb == QLatin1String("made"))
    {
        // The number of windows of that class ever noted; 0 for a class never seen.
        Answer("ok " + QByteArray::number(m_windowsMade.value(command.value(1))));
        return true;
    }
    if (verb == QLatin1String("shown"))
    {
        // At once, none included: what is gone is not waited for.
        QList<QObject*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            found << widget;
        for (const QString& name : command.value(1).split(QLatin1Char('/')))
            found = Named(found, name);
        // Counted from the full result, hidden matches included but not counted.
        const auto shown = std::count_if(found.begin(), found.end(), IsShown);
        Answer("ok " + QByteArray::number(qlonglong(shown)));
        return true;
    }
    QObject* object = Find(command.value(1));
    // Everything after the path is joined again with tabs, so an argument may itself contain tabs.
    const QString argument = command.mid(2).join(QLatin1Char('\t'));
    if (verb == QLatin1String("visible"))
    {
        // Waits until the object exists and is shown.
        if (object == nullptr || !IsShown(object))
            return false;
        Answer("ok");
        return true;
    }
    if (object == nullptr)
    {
        // Windows come and go: a name not found yet is waited for.
        return false;
    }
    auto* tree = qobject_cast<QTreeWidget*>(object);
    // Tree widgets keep their own handling below; any other item view with a model takes rows,
    // items and select from the model.
    auto* view = tree == nullptr ? qobject_cast<QAbstractItemView*>(object) : nullptr;
    if (view != nullptr && view->model() != nullptr &&
        (verb == QLatin1String("rows") || verb == QLatin1String("items") ||
         verb == QLatin1String("select")))
        return RunOnModelView(verb, argument, view);
    if (verb == QLatin1String("text"))
    {
        const QString text = TextOf(object);
        // With an argument, waits until the text contains it; with none, answers at once with
        // whatever text there is.
        if (!argument.isEmpty() && !text.contains(argument))
            return false;
        Answer("ok " + text.toUtf8());
    }
    else if (verb == QLatin1String("rows") && tree != nullptr)
    {
        if (tree->topLevelItemCount() < argument.toInt())
            return false;
        Answer("ok " + QByteArray::number(tree->topLevelItemCount()));
    }
    else if (verb == QLatin1String("items") && tree != nullptr)
    {
        Answer("ok " + QJsonDocument(RowsOf(tree, false)).toJson(QJsonDocument::Compact));
    }
    else if (verb == QLatin1String("set"))
    {
        // An editable combo box takes the text as typed, and a fixed one only when an item has
        // exactly that text; a widget that takes none of these is answered with an error, not
        // waited for.
        if (auto* edit = qobject_cast<QLineEdit*>(object))
            edit->setText(argument);
        else if (auto* combo = qobject_cast<QComboBox*>(object); combo && combo->isEditable())
            combo->setEditText(argument);
        else if (combo != nullptr && combo->findText(argument) >= 0)
            combo->setCurrentIndex(combo->findText(argument)); // picked from its list
        else if (auto* text = qobject_cast<QTextEdit*>(object))
            text->setPlainText(argument);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(object))
            plain->setPlainText(argument);
        else
        {
            Answer("error cannot type into " + command.value(1).toUtf8());
            return true;
        }
        Answer("ok");
    }
    else if (verb == QLatin1String("click"))
    {
        // Answered first: the click may open a modal dialog.
        Answer("ok");
        Press(object);
    }
    else if (verb == QLatin1String("files"))
    {
        // The answers are queued before the press, so they are ready when the pressed button's
        // file dialog asks.
        m_fileAnswers->Queue(command.mid(2));
        Answer("ok");
        Press(object);
    }
    else if (verb == QLatin1String("pick") && tree != nullptr)
    {
        QTreeWidgetItem* item = ItemStartingWith(tree, argument);
        if (item == nullptr)
            return false;
        tree->setCurrentItem(item);
        Answer("ok " + item->text(0).toUtf8());
    }
    else if (verb == QLatin1String("select") && tree != nullptr)
    {
        // Only top-level items, by position; the command waits while that row is missing.
        QTreeWidgetItem* item = tree->topLevelItem(argument.toInt());
        if (item == nullptr)
            return false;
        tree->setCurrentItem(item);
        Answer("ok");
    }
    else if (verb == QLatin1String("press") && tree == nullptr && object->isWidgetType())
    {
        // A button pressed with the mouse: one whose menu pops up on the
        // press has it open once the answer is out.
        auto* widget = static_cast<QWidget*>(object);
        Answer("ok");
        SendClick(widget, widget->rect().center(), Qt::LeftButton);
    }
    else if (verb == QLatin1String("press") && tree != nullptr)
    {
        // The third word is the top-level row and the fourth is how: "right" gives a right click,
        // "double" a double click, anything else a left click.
        QTreeWidgetItem* item = tree->topLevelItem(command.value(2).toInt());
        if (item == nullptr)
            return false;
        const QString how = command.value(3);
        // Near the row's start: a wide row's centre may lie beyond the view.
        const QRect rect = tree->visualItemRect(item);
        // The x is at most 20 pixels into the row: for a row 300 wide it is left + 20, and for one
        // 30 wide it is left + 15.
        const QPoint centre(rect.left() + qMin(20, rect.width() / 2), rect.center().y());
        Answer("ok");
        SendClick(tree->viewport(), centre,
                  how == QLatin1String("right") ? Qt::RightButton : Qt::LeftButton,
                  how == QLatin1String("double"));
    }
    else if (verb == QLatin1String("state") && object->isWidgetType())
    {
        Answer("ok " + WindowState(static_cast<QWidget*>(object)).toUtf8());
    }
    else if (verb == QLatin1String("call"))
    {
        // The third word names the slot. With more words, the rest, joined by tabs, is passed as
        // one QString argument.
        const QByteArray slot = command.value(2).toUtf8();
        const QString value = command.mid(3).join(QLatin1Char('\t'));
        Answer("ok");
        // Queued: the slot may open a modal dialog.
        const bool known =
            command.size() > 3
                ? QMetaObject::invokeMethod(object, slot.constData(), Qt::QueuedConnection,
                                            Q_ARG(QString, value))
                : QMetaObject::invokeMethod(object, slot.constData(), Qt::QueuedConnection);
        // An unknown slot is only logged, since the answer has already gone out.
        if (!known)
            qWarning("test driver: no slot %s", slot.constData());
    }
    else if (verb == QLatin1String("grab") && qobject_cast<QWidget*>(object) != nullptr)
    {
        // Saves the widget's image to the path given; QPixmap picks the format from the file's
        // suffix.
        const bool saved = static_cast<QWidget*>(object)->grab().save(argument);
        Answer(saved ? "ok" : "error cannot save " + argument.toUtf8());
    }
    else
    {
        // Every other verb, or a verb that does not fit this kind of object, is answered with an
        // error rather than waited for.
        Answer("error unknown command " + verb.toUtf8() + " for " + command.value(1).toUtf8());
    }
    return true;
}
