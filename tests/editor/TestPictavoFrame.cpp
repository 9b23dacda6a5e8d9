/*
 * Drives the editor's main frame in-process through CPictavoApp and checks what a user would see:
 * the title, enabled buttons and menu items, message boxes, the recent-file list, page typing,
 * zoom, rotation and the stamp tool note. init gives each test function, and each data row, a
 * fresh Sandbox holding a two-page fax.tif. cleanup drops the app before the sandbox. Start builds
 * a new CPictavoApp on each call, so one test may start the editor several times in the same
 * sandbox, which is how the recent-file tests see the list outlive a program. Message boxes go to
 * the sandbox's recorder, and file dialogs take the answers it was scripted with.
 */
#include "CMainFrame.h"
#include "CPictavoApp.h"
#include "CPictavoView.h"
#include "CRecentFileList.h"
#include "CTrueColorToolBar.h"
#include "EditorFixture.h"
#include "FakeEditorPrompts.h"
#include "GbkCodec.h"
#include "MessageBoxRecorder.h"
#include "TempProgramFolder.h"
#include "TiffFixture.h"

#include <QAction>
#include <QComboBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QtTest>
#include <memory>

namespace
{
// Enabled toolbar buttons and menu items, by command, as the user sees them.
struct Shown
{
    // One flag per checked control, filled in this order by the table rows; a row with too few
    // values would leave the rest false, since aggregate initialisation zero-fills.
    bool open, close, save, saveAs, prev, next, pointer, stamp, menuSave, menuSaveAs, about;
};
} // namespace

// QTest::addColumn and QFETCH need Shown known to the meta-type system, or the data table cannot
// hold it.
Q_DECLARE_METATYPE(Shown)

class TestPictavoFrame : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void commandLine_data();
    void commandLine();
    void unreadableFileEndsStart();
    void menusAndHiddenButtons();
    void viewOnlyStillSavesWithAccelerator();
    void stampDropDownListsStoredStamps();
    void recentFiles();
    void recentFileThatIsGone();
    void recentFileThatIsNoImage();
    void titleFollowsTheFile();
    void typedPage_data();
    void typedPage();
    void zoom_data();
    void zoom();
    void rotate();
    void stampToolNote_data();
    void stampToolNote();

private:
    bool Start(const QStringList& args);
    bool ButtonEnabled(int id) const;
    bool MenuEnabled(int id) const;
    // The texts of the recent-file entries of the file menu, enabled ones only.
    QStringList RecentEntries() const;

    // The sandbox is made fresh in init; the app is made only by Start, so it is null until a test
    // starts one.
    std::unique_ptr<EditorFixture::Sandbox> m_box;
    std::unique_ptr<CPictavoApp> m_app;
};

void TestPictavoFrame::init()
{
    m_box = std::make_unique<EditorFixture::Sandbox>();
    QVERIFY(m_box->folder.IsValid());
    QVERIFY(TiffFixture::Write(m_box->folder.FilePath("fax.tif"),
                               QVector<TiffFixture::Page>(2, TiffFixture::Fax())));
}

void TestPictavoFrame::cleanup()
{
    // The app goes first, so the editor never outlives the folder, recorder and fakes it was
    // started with; FakeEditorPrompts uninstalls itself as it goes.
    m_app.reset();
    m_box.reset();
}

bool TestPictavoFrame::Start(const QStringList& args)
{
    // The new app is constructed before the assignment destroys the old one, so for a moment two
    // exist.
    m_app = std::make_unique<CPictavoApp>();
    // The result is InitInstance's: false for a file that cannot be read, with that app still kept
    // in m_app.
    return m_app->InitInstance(args);
}

bool TestPictavoFrame::ButtonEnabled(int id) const
{
    CTrueColorToolBar* bar = m_app->GetMainFrame()->GetToolBar();
    // Searched by command, not by position; a command with no button on the bar reads as disabled,
    // so false may also mean the button is absent.
    for (int i = 0; i < bar->ButtonCount(); ++i)
        if (bar->CommandAt(i) == id)
            return bar->ButtonAt(i)->isEnabled();
    return false;
}

bool TestPictavoFrame::MenuEnabled(int id) const
{
    QAction* item = m_app->GetMainFrame()->MenuItem(id);
    // A command with no menu item reads as disabled, the same as a greyed one.
    return item && item->isEnabled();
}

void TestPictavoFrame::commandLine_data()
{
    // Each row holds the arguments, whose file name the test makes a sandbox path, the expected
    // title, whether the view may be edited, and the enabled controls.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<Shown>("shown");
    //                                open  close save  saveAs prev  next  ptr   stamp mSave mAs
    //                                about
    QTest::newRow("no argument") << QStringList() << "无标题 - Pictavo" << true
                                 << Shown{true, false, false, false, false, false,
                                          true, true,  false, false, true};
    QTest::newRow("editable") << QStringList{"fax.tif", "0"} << "fax.tif - Pictavo" << true
                              << Shown{true, true, true, true, false, true,
                                       true, true, true, true, true};
    // Mode "1" opens for viewing: Save and the stamp are greyed, but Save As stays, on the toolbar
    // and in the menu.
    QTest::newRow("view only") << QStringList{"fax.tif", "1"} << "fax.tif - Pictavo" << false
                               << Shown{true, true,  false, true, false, true,
                                        true, false, false, true, true};
    // A mode of "x", like "0", opens the file editable.
    QTest::newRow("mode x is editable")
        << QStringList{"fax.tif", "x"} << "fax.tif - Pictavo" << true
        << Shown{true, true, true, true, false, true, true, true, true, true, true};
    QTest::newRow("file alone is editable")
        << QStringList{"fax.tif"} << "fax.tif - Pictavo" << true
        << Shown{true, true, true, true, false, true, true, true, true, true, true};
}

void TestPictavoFrame::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, title);
    QFETCH(bool, editable);
    QFETCH(Shown, shown);
    // Only the file name becomes a sandbox path; the mode stays as written.
    if (!args.isEmpty())
        args[0] = m_box->folder.FilePath(args[0]);
    QVERIFY(Start(args));
    CMainFrame* frame = m_app->GetMainFrame();
    QCOMPARE(frame->windowTitle(), title);
    QCOMPARE(m_app->GetView()->IsEditable(), editable);
    // init's fax.tif has two pages; with no file the view has none.
    QCOMPARE(m_app->GetView()->GetPageCount(), args.isEmpty() ? 0 : 2);
    QCOMPARE(ButtonEnabled(ID_FILE_OPEN), shown.open);
    QCOMPARE(ButtonEnabled(ID_FILE_CLOSE), shown.close);
    QCOMPARE(ButtonEnabled(ID_FILE_SAVE), shown.save);
    QCOMPARE(ButtonEnabled(ID_FILE_SAVE_AS), shown.saveAs);
    // The first page is shown, so with a file open Previous is off and Next is on.
    QCOMPARE(ButtonEnabled(ID_PAGE_PREV), shown.prev);
    QCOMPARE(ButtonEnabled(ID_PAGE_NEXT), shown.next);
    QCOMPARE(ButtonEnabled(ID_TOOL_POINTER), shown.pointer);
    QCOMPARE(ButtonEnabled(ID_STAMP), shown.stamp);
    QCOMPARE(MenuEnabled(ID_FILE_SAVE), shown.menuSave);
    QCOMPARE(MenuEnabled(ID_FILE_SAVE_AS), shown.menuSaveAs);
    QCOMPARE(MenuEnabled(ID_APP_ABOUT), shown.about);
    QCOMPARE(MenuEnabled(ID_FILE_OPEN), true);
    // A plain start shows no message box.
    QCOMPARE(m_box->messages.Texts(), QStringList());
}

void TestPictavoFrame::unreadableFileEndsStart()
{
    // A missing file ends the start: one message, and no main frame is made.
    QVERIFY(!Start({m_box->folder.FilePath("missing.tif"), "0"}));
    QCOMPARE(m_box->messages.Texts().size(), 1);
    QVERIFY(!m_app->GetMainFrame());

    // A file that opens but is no picture: an empty grey view, and the
    // same message as choosing it with Open.
    m_box->messages.Clear();
    // Plain text under a .tif name: the file opens but holds no picture.
    QVERIFY(m_box->folder.WriteFile("notes.tif", "not a picture"));
    // Unlike the missing file, this start succeeds.
    QVERIFY(Start({m_box->folder.FilePath("notes.tif"), "0"}));
    QCOMPARE(m_box->messages.Titles(), QStringList{QStringLiteral("格式错误")});
    QCOMPARE(m_box->messages.Texts(), QStringList{QStringLiteral("您选择的不是正确的图像文件.")});
    // No page, so Save, Save As and Close are all greyed.
    QCOMPARE(m_app->GetView()->GetPageCount(), 0);
    QVERIFY(!ButtonEnabled(ID_FILE_SAVE) && !ButtonEnabled(ID_FILE_SAVE_AS) &&
            !ButtonEnabled(ID_FILE_CLOSE));
}

void TestPictavoFrame::menusAndHiddenButtons()
{
    QVERIFY(Start({m_box->folder.FilePath("fax.tif"), "0"}));
    CMainFrame* frame = m_app->GetMainFrame();
    // The Edit items stay greyed even with an editable fax open; a failing check prints the id.
    for (int id : {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE})
        QVERIFY2(!MenuEnabled(id), qPrintable(QString::number(id)));
    CTrueColorToolBar* bar = frame->GetToolBar();
    // The bar has 14 places, of which 8 are visible, and six places carry no command.
    QCOMPARE(bar->ButtonCount(), 14);
    int visible = 0;
    for (int i = 0; i < bar->ButtonCount(); ++i)
        visible += bar->ButtonAt(i)->isVisible() ? 1 : 0;
    QCOMPARE(visible, 8);
    for (int position : {4, 5, 9, 11, 12, 13})
        QCOMPARE(bar->CommandAt(position), 0);

    frame->show();
    QVERIFY(MenuEnabled(ID_VIEW_TOOLBAR) && MenuEnabled(ID_VIEW_STATUS_BAR));
    // The first call hides the bar and unchecks its menu item; the second call below shows it
    // again.
    frame->OnCommand(ID_VIEW_TOOLBAR);
    QVERIFY(!bar->isVisible());
    QVERIFY(!frame->MenuItem(ID_VIEW_TOOLBAR)->isChecked());
    frame->OnCommand(ID_VIEW_STATUS_BAR);
    QVERIFY(!frame->statusBar()->isVisible());
    frame->OnCommand(ID_VIEW_TOOLBAR);
    QVERIFY(bar->isVisible());
    // The status bar is still hidden here, yet its current message is read all the same.
    QCOMPARE(frame->statusBar()->currentMessage(), QStringLiteral("就绪"));

    frame->OnCommand(ID_APP_ABOUT);
    // About goes through a message box, so the recorder holds the version text.
    QCOMPARE(m_box->messages.Texts(), QStringList{QStringLiteral("Pictavo 1.0 版")});
}

void TestPictavoFrame::viewOnlyStillSavesWithAccelerator()
{
    const QString fax = m_box->folder.FilePath("fax.tif");
    QVERIFY(Start({fax, "1"}));
    CMainFrame* frame = m_app->GetMainFrame();
    QVERIFY(!ButtonEnabled(ID_FILE_SAVE));
    // Hashed before, so a save shows as a change in the file's bytes.
    const QByteArray before = TiffFixture::FileHash(fax);
    frame->OnAccelerator(ID_FILE_SAVE); // Ctrl+S asks with Open's flag
    // The toolbar's Save is greyed in view-only mode, yet the accelerator writes the file and
    // shows no message.
    QVERIFY(TiffFixture::FileHash(fax) != before);
    QCOMPARE(m_box->messages.Texts(), QStringList());

    // Closed: Ctrl+S finds no page and says so; the file stays.
    frame->OnCommand(ID_FILE_CLOSE);
    // Hashed after the close, so the check below sees only what the failing save might write.
    const QByteArray saved = TiffFixture::FileHash(fax);
    frame->OnAccelerator(ID_FILE_SAVE);
    QCOMPARE(m_box->messages.Texts(), QStringList{QStringLiteral("保存文件失败")});
    QCOMPARE(TiffFixture::FileHash(fax), saved);
}

void TestPictavoFrame::stampDropDownListsStoredStamps()
{
    std::vector<stuSTAMP> stamps;
    // 22 stamps whose picture paths do not exist; the drop-down still lists every one of them.
    for (int i = 0; i < 22; ++i)
        stamps.push_back({"Stamp " + std::to_string(i), "/nowhere/Stamp" + std::to_string(i), ""});
    // The first name is stored as GBK, as the stamp list holds it, and must come back as the
    // Chinese text.
    stamps[0].name = GbkCodec::FromUnicode(QStringLiteral("财务章"));
    QVERIFY(EditorFixture::WriteStampList(stamps));
    QVERIFY(Start({m_box->folder.FilePath("fax.tif"), "0"}));
    QMenu* menu = m_app->GetMainFrame()->GetToolBar()->OnDropDown(ID_STAMP);
    QVERIFY(menu);
    const QList<QAction*> items = menu->actions();
    // The manage item, two separators, then one item per stamp: 3 + 22 = 25.
    QCOMPARE(items.size(), 3 + 22);
    QCOMPARE(items[0]->text(), QStringLiteral("印章/签名管理 "));
    QCOMPARE(items[0]->data().toInt(), int(ID_STAMP_MANAGE));
    QVERIFY(items[1]->isSeparator() && items[2]->isSeparator());
    QCOMPARE(items[3]->text(), QStringLiteral("财务章"));
    // Stamp items carry 4000 plus the stamp's index: the first has 4000, the third (items[5]) has
    // 4002.
    QCOMPARE(items[3]->data().toInt(), 4000);
    QCOMPARE(items[5]->data().toInt(), 4002);
    // items[23] is the 21st stamp, the last one that can be chosen.
    QVERIFY(items[3 + 20]->isEnabled());
    QVERIFY(!items[3 + 21]->isEnabled()); // the 22nd stamp cannot be chosen

    items[4]->trigger(); // arms the second stamp
    QVERIFY(m_app->GetView()->IsStampArmed());
}

QStringList TestPictavoFrame::RecentEntries() const
{
    QStringList entries;
    // Every one of the kSize slots is checked; a disabled slot, empty or the greyed placeholder,
    // is left out.
    for (int i = 0; i < CRecentFileList::kSize; ++i)
        if (MenuEnabled(ID_FILE_MRU_FILE1 + i))
            entries << m_app->GetMainFrame()->MenuItem(ID_FILE_MRU_FILE1 + i)->text();
    return entries;
}

void TestPictavoFrame::recentFiles()
{
    // No file yet: the greyed place of the list.
    QVERIFY(Start({}));
    QCOMPARE(RecentEntries(), QStringList());
    // With an empty list the first slot still exists, greyed, showing 最近的文件.
    QVERIFY(m_app->GetMainFrame()->MenuItem(ID_FILE_MRU_FILE1));
    QCOMPARE(m_app->GetMainFrame()->MenuItem(ID_FILE_MRU_FILE1)->text(),
             QStringLiteral("最近的文件"));

    // Files the editor is started for are listed, newest first, and the
    // list outlives the program.
    const QString fax = m_box->folder.FilePath("fax.tif");
    const QString one = m_box->folder.FilePath("one.tif");
    QVERIFY(TiffFixture::Write(one, {TiffFixture::Fax()}));
    // Two starts, each a new app in the same sandbox: the second still lists the first's file, so
    // the list lives beyond one app object.
    QVERIFY(Start({fax, "1"}));
    QVERIFY(Start({one, "1"}));
    // Entries are "&n " plus the full path, newest first.
    QCOMPARE(RecentEntries(), (QStringList{"&1 " + one, "&2 " + fax}));

    // Opening with 打开 does not list the file.
    const QString other = m_box->folder.FilePath("other.tif");
    QVERIFY(QFile::copy(one, other));
    m_box->dialogs.AnswerNext(other);
    m_app->GetMainFrame()->OnCommand(ID_FILE_OPEN);
    // Still two: other.tif was opened but not added.
    QCOMPARE(RecentEntries().size(), 2);

    // Choosing an entry opens that file as the document, in the same mode.
    m_app->GetMainFrame()->OnCommand(ID_FILE_MRU_FILE1 + 1);
    QCOMPARE(m_app->GetView()->GetOpenedPath(), fax);
    QCOMPARE(m_app->GetView()->GetPageCount(), 2);
    QVERIFY(!m_app->GetView()->IsEditable());
    QCOMPARE(m_app->GetMainFrame()->windowTitle(), QStringLiteral("fax.tif - Pictavo"));
    QCOMPARE(RecentEntries(), (QStringList{"&1 " + fax, "&2 " + one}));

    // At most four, the oldest dropped.
    for (const char* name : {"a.tif", "b.tif", "c.tif"})
    {
        QVERIFY(QFile::copy(one, m_box->folder.FilePath(name)));
        QVERIFY(Start({m_box->folder.FilePath(name), "0"}));
    }
    // Starting from [fax, one], each of a, b and c goes to the top: [a, fax, one], then [b, a,
    // fax, one], then [c, b, a, fax], with one.tif dropped as a fifth.
    QCOMPARE(RecentEntries(), (QStringList{"&1 " + m_box->folder.FilePath("c.tif"),
                                           "&2 " + m_box->folder.FilePath("b.tif"),
                                           "&3 " + m_box->folder.FilePath("a.tif"), "&4 " + fax}));
    // None of these starts or openings shows a message.
    QCOMPARE(m_box->messages.Texts(), QStringList());
}

void TestPictavoFrame::recentFileThatIsGone()
{
    const QString fax = m_box->folder.FilePath("fax.tif");
    const QString gone = m_box->folder.FilePath("gone.tif");
    QVERIFY(QFile::copy(fax, gone));
    QVERIFY(Start({gone, "0"}));
    QVERIFY(Start({fax, "0"}));
    QVERIFY(QFile::remove(gone));

    // The second entry is gone.tif, now deleted: one message, and its entry is removed.
    m_app->GetMainFrame()->OnCommand(ID_FILE_MRU_FILE1 + 1);
    QCOMPARE(m_box->messages.Texts(), QStringList{QStringLiteral("打开文档失败。")});
    QCOMPARE(RecentEntries(), QStringList{"&1 " + fax});
    // What was shown stays.
    QCOMPARE(m_app->GetView()->GetOpenedPath(), fax);
    QCOMPARE(m_app->GetMainFrame()->windowTitle(), QStringLiteral("fax.tif - Pictavo"));
}

void TestPictavoFrame::recentFileThatIsNoImage()
{
    // Readable, but no longer an image: it leaves the list, and the editor
    // shows no document rather than naming the file over an empty view.
    const QString fax = m_box->folder.FilePath("fax.tif");
    const QString spoiled = m_box->folder.FilePath("spoiled.tif");
    QVERIFY(QFile::copy(fax, spoiled));
    QVERIFY(Start({spoiled, "0"}));
    QVERIFY(Start({fax, "0"}));
    QVERIFY(m_box->folder.WriteFile(QStringLiteral("spoiled.tif"), "no picture in here"));

    // The second entry, spoiled.tif, now holds text: unlike the deleted file, the fax shown before
    // does not stay.
    m_app->GetMainFrame()->OnCommand(ID_FILE_MRU_FILE1 + 1);
    QCOMPARE(m_box->messages.Texts(), QStringList{QStringLiteral("您选择的不是正确的图像文件.")});
    QCOMPARE(RecentEntries(), QStringList{"&1 " + fax});
    QCOMPARE(m_app->GetMainFrame()->windowTitle(), QStringLiteral("无标题 - Pictavo"));
    QVERIFY(!ButtonEnabled(ID_FILE_SAVE));
    QVERIFY(!ButtonEnabled(ID_FILE_CLOSE));
}

// The title names the file shown, whichever way it was opened, and no file
// once it is closed or one fails to open.
void TestPictavoFrame::titleFollowsTheFile()
{
    QVERIFY(Start({}));
    CMainFrame* frame = m_app->GetMainFrame();
    QCOMPARE(frame->windowTitle(), QStringLiteral("无标题 - Pictavo"));
    m_box->dialogs.AnswerNext(m_box->folder.FilePath("fax.tif"));
    frame->OnCommand(ID_FILE_OPEN);
    QCOMPARE(frame->windowTitle(), QStringLiteral("fax.tif - Pictavo"));
    frame->OnCommand(ID_FILE_CLOSE);
    QCOMPARE(frame->windowTitle(), QStringLiteral("无标题 - Pictavo"));
    m_box->dialogs.AnswerNext(m_box->folder.FilePath("fax.tif"));
    frame->OnCommand(ID_FILE_OPEN);
    // fax.tif is open when the failing open comes, and the failure does not leave it named.
    QVERIFY(m_box->folder.WriteFile("notes.tif", "not a picture"));
    m_box->dialogs.AnswerNext(m_box->folder.FilePath("notes.tif"));
    frame->OnCommand(ID_FILE_OPEN);
    QCOMPARE(frame->windowTitle(), QStringLiteral("无标题 - Pictavo"));
}

// A page number typed in the page field and Enter: that page, "7/10" as
// the field shows it too; a number beyond the file, its last page; no
// number, the page stays and the field shows it again.
void TestPictavoFrame::typedPage_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("page"); // 0-based, after the typing
    QTest::addColumn<QString>("field");
    QTest::newRow("2") << "2" << 1 << "2/3";
    // The leading number is taken, so "3/3", as the field shows it, goes to page 3.
    QTest::newRow("3/3 as shown") << "3/3" << 2 << "3/3";
    // 99 is past the three pages and lands on the last, index 2.
    QTest::newRow("beyond the file") << "99" << 2 << "3/3";
    QTest::newRow("no number") << "abc" << 0 << "1/3";
    // There is no page 0: the first page stays and the field reads 1/3 again.
    QTest::newRow("0") << "0" << 0 << "1/3";
}

void TestPictavoFrame::typedPage()
{
    QFETCH(QString, typed);
    QFETCH(int, page);
    QFETCH(QString, field);
    QVERIFY(TiffFixture::Write(m_box->folder.FilePath("three.tif"),
                               QVector<TiffFixture::Page>(3, TiffFixture::Fax())));
    QVERIFY(Start({m_box->folder.FilePath("three.tif"), "0"}));
    auto* edit = m_app->GetMainFrame()->findChild<QLineEdit*>(QStringLiteral("edt_Page"));
    QVERIFY(edit != nullptr && edit->isEnabled());
    QCOMPARE(edit->text(), QStringLiteral("1/3"));
    // setText alone emits neither returnPressed nor editingFinished; the Return key does.
    edit->setText(typed);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(m_app->GetView()->GetCurrentPage(), page);
    QCOMPARE(edit->text(), field);
    // Previous and Next follow the page reached: on index 2 of three, Next is greyed.
    QCOMPARE(ButtonEnabled(ID_PAGE_PREV), page > 0);
    QCOMPARE(ButtonEnabled(ID_PAGE_NEXT), page < 2);
}

// The zoom box's entries size the page: to the room's width, whole in the
// room, or a percentage of its paper size (25 to 400 %); the box names
// what is in force.
void TestPictavoFrame::zoom_data()
{
    QTest::addColumn<QString>("choice");
    QTest::newRow("25%") << "25%";
    QTest::newRow("400%") << "400%";
    QTest::newRow("整页") << "整页";
    QTest::newRow("适合宽度") << "适合宽度";
    QTest::newRow("100%") << "100%";
}

void TestPictavoFrame::zoom()
{
    QFETCH(QString, choice);
    QVERIFY(Start({m_box->folder.FilePath("fax.tif"), "0"}));
    CMainFrame* frame = m_app->GetMainFrame();
    frame->show();
    // Waited for so that the viewport has its real size, which 整页 and 适合宽度 are measured against.
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    CPictavoView* view = m_app->GetView();
    auto* box = frame->findChild<QComboBox*>(QStringLiteral("combo_Zoom"));
    QVERIFY(box != nullptr);
    QCOMPARE(box->currentText(), QStringLiteral("100%")); // the start: the paper size
    // The width at 100 %, worked back from the current zoom: say a 1000 px render at 100 % gives
    // 1000, and 25 % is then expected at 250 ± 2.
    const int atPercent = view->GetRenderBitmap().width() * 100 / view->ZoomPercent();
    QTest::keyClick(box, Qt::Key_Home); // away from the choice, then to it
    box->setCurrentIndex(box->findText(choice));
    // setCurrentIndex does not emit activated, so the signal is sent by hand, as a user's choice
    // would send it.
    emit box->activated(box->currentIndex());
    QCOMPARE(box->currentText(), choice);
    const QSize shown = view->GetRenderBitmap().size();
    const QSize room = view->viewport()->size();
    // Percent entries are checked by ZoomPercent and by a width within 2 px of the scaled 100 %
    // width; 整页 must fit the room both ways, and 适合宽度 must fill its width to within 30 px.
    if (choice.endsWith(QLatin1Char('%')))
    {
        const int percent = choice.chopped(1).toInt();
        QCOMPARE(view->ZoomPercent(), percent);
        QVERIFY2(qAbs(shown.width() - atPercent * percent / 100) <= 2,
                 qPrintable(QStringLiteral("%1 at %2").arg(shown.width()).arg(percent)));
    }
    else if (choice == QStringLiteral("整页"))
        QVERIFY(shown.width() <= room.width() && shown.height() <= room.height());
    else
        QVERIFY(shown.width() <= room.width() && shown.width() >= room.width() - 30);
}

// A quarter turn either way turns the page shown, with its stamp: four
// turns bring it back as it was; the other page stays as it was.
void TestPictavoFrame::rotate()
{
    QVERIFY(Start({m_box->folder.FilePath("fax.tif"), "0"}));
    CPictavoView* view = m_app->GetView();
    // Both pages are copied before any turn, to be compared after.
    const QImage upright = view->PageAt(0)->GetBitmap();
    const QImage second = view->PageAt(1)->GetBitmap();
    auto* right = m_app->GetMainFrame()->findChild<QAction*>(QStringLiteral("action_Rotate"));
    auto* left = m_app->GetMainFrame()->findChild<QAction*>(QStringLiteral("action_RotateLeft"));
    QVERIFY(right != nullptr && left != nullptr && right->isEnabled());
    right->trigger();
    const QImage turned = view->PageAt(0)->GetBitmap();
    QCOMPARE(turned.size(), upright.size().transposed());
    QCOMPARE(turned.depth(), 1); // a fax page stays one-bit
    // The expected page is QImage's 90° clockwise rotation, converted back to the page's format
    // and colour table so it compares with the page.
    QCOMPARE(turned, upright.transformed(QTransform().rotate(90))
                         .convertToFormat(upright.format(), upright.colorTable()));
    left->trigger();
    // One left turn undoes one right turn.
    QCOMPARE(view->PageAt(0)->GetBitmap(), upright);
    for (int i = 0; i < 4; ++i)
        right->trigger();
    QCOMPARE(view->PageAt(0)->GetBitmap(), upright);
    QCOMPARE(view->PageAt(1)->GetBitmap(), second);
    m_app->GetMainFrame()->OnCommand(ID_FILE_CLOSE);
    // With no file open, the rotate action is greyed.
    QVERIFY(!right->isEnabled());
}

// The status bar says why the stamp tool is greyed on a fax opened to be
// viewed (a received one), and says nothing while it can be used.
void TestPictavoFrame::stampToolNote_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("stamps");
    QTest::addColumn<QString>("note");
    QTest::newRow("received fax") << "1" << true << "收到的传真只能查看, 不能盖章";
    QTest::newRow("editable, stamps stored") << "0" << true << "";
    QTest::newRow("editable, no stamp stored")
        << "0" << false << "没有印章: 请先在印章/签名管理中添加";
}

void TestPictavoFrame::stampToolNote()
{
    QFETCH(QString, mode);
    QFETCH(bool, stamps);
    QFETCH(QString, note);
    if (stamps)
    {
        // A red 40 px block in the sandbox, listed under the name seal as the only stored stamp.
        const QString picture = m_box->folder.FilePath("stamp1");
        QVERIFY(EditorFixture::WriteStamp(picture, EditorFixture::StampPicture(40, 40, Qt::red)));
        stuSTAMP stamp;
        stamp.name = "seal";
        stamp.path = GbkCodec::FromUnicode(picture);
        QVERIFY(EditorFixture::WriteStampList({stamp}));
    }
    QVERIFY(Start({m_box->folder.FilePath("fax.tif"), mode}));
    auto* label = m_app->GetMainFrame()->findChild<QLabel*>(QStringLiteral("lab_ToolNote"));
    QVERIFY(label != nullptr);
    QCOMPARE(label->text(), note);
    // The stamp button is enabled only in mode "0", even when no stamp is stored; the note then
    // asks for one.
    QCOMPARE(ButtonEnabled(ID_STAMP), mode == QStringLiteral("0"));
}

// QTEST_MAIN creates the QApplication that the frame's widgets need.
QTEST_MAIN(TestPictavoFrame)
#include "TestPictavoFrame.moc"
