/*
 * Tests the modem monitor dialog. Each message becomes a tree row, with a month-day time in column
 * 0 and the text with its blanks collapsed in column 1. A ring report paints the row yellow and
 * restarts the ring sound through the player set with SetRingPlayer. The dialog gets a callable
 * for its answer button: either a function that returns false or a ModemControl's AnswerCall. The
 * later tests drive a ModemFixture receiver so that the monitor opens on a ring and its button
 * answers the call.
 */
#include "CObjControl.h"
#include "CRingPlayer.h"
#include "CdlgModemMessage.h"
#include "ClientDialogsFactory.h"
#include "ModemControl.h"
#include "ModemFixture.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace
{
// Records each path that Restart is given instead of playing it. The list it points to is declared
// before the dialog, so the list outlives the dialog that owns the player.
class RecordingPlayer : public CRingPlayer
{
public:
    explicit RecordingPlayer(QStringList* played) : m_played(played) {}
    void Restart(const QString& file) override { m_played->append(file); }

private:
    QStringList* m_played;
};

// Looks widgets up by their form object names; a renamed widget gives null, and the tests then
// crash.
QTreeWidget* Tree(CdlgModemMessage& dlg)
{
    return dlg.findChild<QTreeWidget*>(QStringLiteral("tree_Info"));
}

QPushButton* AnswerButton(CdlgModemMessage& dlg)
{
    return dlg.findChild<QPushButton*>(QStringLiteral("btn_Start"));
}

// For monitors whose 立即应答 is not pressed.
bool NoModemListens()
{
    return false;
}

// Collects column 1 of every top-level row, in the order the rows were added.
QStringList Rows(CdlgModemMessage& dlg)
{
    QStringList rows;
    QTreeWidget* tree = Tree(dlg);
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        rows << tree->topLevelItem(i)->text(1);
    return rows;
}
} // namespace

class TestCdlgModemMessage : public QObject
{
    Q_OBJECT

private slots:
    void reports_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("ring");
        QTest::newRow("ring report")
            << QString::fromUtf8(" [正在响铃 ]\n") << QString::fromUtf8("[正在响铃 ]") << true;
        QTest::newRow("blanks and a line break inside")
            << QString::fromUtf8("  来电号码:\n  NMBR =  0755 \n")
            << QString::fromUtf8("来电号码: NMBR = 0755") << false;
        QTest::newRow("plain status") << QString::fromUtf8("[接收传真成功 ]\n")
                                      << QString::fromUtf8("[接收传真成功 ]") << false;
        // The inner blank keeps this text from matching the ring report, so the row is neither
        // yellow nor played.
        QTest::newRow("响铃 must match exactly")
            << QString::fromUtf8("[响 铃]") << QString::fromUtf8("[响 铃]") << false;
    }
    void reports()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(bool, ring);
        // The expected sound path below is folder.Path() followed by Audio/ringin.wav, so the
        // folder must exist while AddMessage runs.
        TempProgramFolder folder;
        QStringList played;
        CdlgModemMessage dlg(&NoModemListens);
        dlg.SetRingPlayer(std::make_unique<RecordingPlayer>(&played));
        dlg.AddMessage(text);
        QTreeWidgetItem* row = Tree(dlg)->topLevelItem(0);
        QVERIFY(row);
        QCOMPARE(row->text(1), shown);
        // Allows no leading zero in the month or day: "3-7 09:05:02" matches, "03-07 09:05:02"
        // does not.
        QVERIFY(QRegularExpression(QStringLiteral("^[1-9][0-9]?-[1-9][0-9]? \\d\\d:\\d\\d:\\d\\d$"))
                    .match(row->text(0))
                    .hasMatch());
        // Both columns are yellow for a ring, and neither is for any other text.
        for (int column = 0; column < 2; ++column)
            QCOMPARE(row->background(column).color() == QColor(Qt::yellow), ring);
        QCOMPARE(played.size(), ring ? 1 : 0);
        if (ring)
            QCOMPARE(played.front(), folder.Path() + QStringLiteral("Audio/ringin.wav"));
    }

    // Two rings in quick succession restart the sound twice; the log keeps
    // every row in order.
    void everyRingRestartsTheSound()
    {
        QStringList played;
        CdlgModemMessage dlg(&NoModemListens);
        dlg.SetRingPlayer(std::make_unique<RecordingPlayer>(&played));
        dlg.AddMessage(QString::fromUtf8("[正在响铃 ]\n"));
        dlg.AddMessage(QString::fromUtf8("[正在响铃 ]\n"));
        QCOMPARE(played.size(), 2);
        QCOMPARE(Rows(dlg).size(), 2);
    }

    // Fixed size, only a close button, the title and column widths of the form.
    void windowShape()
    {
        CdlgModemMessage dlg(&NoModemListens);
        QCOMPARE(dlg.windowTitle(), QString::fromUtf8("传真监视器"));
        // Equal minimum and maximum sizes make the window fixed.
        QCOMPARE(dlg.minimumSize(), QSize(313, 289));
        QCOMPARE(dlg.maximumSize(), QSize(313, 289));
        const Qt::WindowFlags flags = dlg.windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        // 100 pixels, or what a whole time needs in a larger font.
        QVERIFY(Tree(dlg)->columnWidth(0) >= 100);
        const QString time = QStringLiteral("12-31 23:59:59");
        // The widest time has two-digit fields everywhere, so the column must exceed that text in
        // the tree's own font.
        QVERIFY(Tree(dlg)->columnWidth(0) > Tree(dlg)->fontMetrics().horizontalAdvance(time));
        QCOMPARE(Tree(dlg)->headerItem()->text(1), QString::fromUtf8("事件"));
        QVERIFY(!dlg.windowIcon().isNull());
    }

    // "立即应答" with nothing ringing: nothing changes, the window stays;
    // without a modem listening the monitor says so.
    void answerWithoutARingChangesNothing_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("modem listening") << true << QStringList();
        QTest::newRow("no modem") << false
                                  << QStringList{QString::fromUtf8(
                                         "[没有在接收传真的调制解调器，无法应答：请在选项设置中设置"
                                         "调制解调器 ]")};
    }

    void answerWithoutARingChangesNothing()
    {
        QFETCH(bool, listening);
        QFETCH(QStringList, rows);
        ModemFixture f;
        if (listening)
        {
            f.WriteScript("audio fast\n");
            f.StartReceiver(2, false);
            // Waits until the receiver runs; answering before then would behave like the no-modem
            // row.
            QVERIFY(f.PumpUntil([&f] { return CObjModemRecv::Instance(*f.hub)->IsRunning(); }));
        }
        ModemControl modem(*f.hub);
        // The lambda holds modem by reference; modem is declared before dlg, so it outlives the
        // dialog.
        CdlgModemMessage dlg([&modem] { return modem.AnswerCall(); });
        dlg.show();
        QTest::mouseClick(AnswerButton(dlg), Qt::LeftButton);
        // Nothing is ringing, so the receiver's answer state must stay idle whichever row runs.
        QCOMPARE(CObjModemRecv::Instance(*f.hub)->GetAnswerState(),
                 int(CObjModemRecv::ANSWER_IDLE));
        QVERIFY(dlg.isVisible());
        QCOMPARE(Rows(dlg), rows);
        // Releases the receiver singleton so that the next row starts from a fresh instance.
        CObjModemRecv::FreeInstance();
    }

    // A call rings with automatic answer off: the controller's monitor comes
    // up with the ring, and its button has the call answered and the fax
    // received.
    void answerButtonAnswersARingingCall()
    {
        ModemFixture f;
        QStringList played;
        auto control = std::make_unique<CObjControl>(*f.hub);
        control->SetDialogs(std::make_unique<ClientDialogsFactory>(*control));
        // The cast to a reference throws std::bad_cast if the factory's monitor is not a
        // CdlgModemMessage.
        auto& dlg = dynamic_cast<CdlgModemMessage&>(*control->Modem()->ModemMonitor());
        dlg.SetRingPlayer(std::make_unique<RecordingPlayer>(&played));
        f.WriteSendFax(FakeFaxImage::Make(2, 6));
        // The fake modem rings and then sends the image written above; with automatic answer off,
        // the fax goes through only after the button is pressed.
        f.WriteScript("audio fast\nringgap 400\ncall\n ring 40\n fax %SEND%\n");
        f.StartReceiver(2, false);
        QVERIFY(f.PumpUntilText("[正在响铃 ]", 2));
        QVERIFY(dlg.isVisible());
        QTest::mouseClick(AnswerButton(dlg), Qt::LeftButton);
        QVERIFY(f.PumpUntil([&] { return f.events.newFaxes == 1; }));
        const QStringList rows = Rows(dlg);
        QVERIFY(rows.contains(QString::fromUtf8("[开始接收传真 ]")));
        QVERIFY(rows.contains(QString::fromUtf8("[接收传真成功 ]")));
        // Each ring row restarts the sound exactly once, and fewer than ten rings may pass before
        // the answer.
        QCOMPARE(played.size(), rows.count(QString::fromUtf8("[正在响铃 ]")));
        QVERIFY(played.size() < 10);
        QCOMPARE(f.RecvRows(), 1);
    }

    // The build writes the ring sound beside the programs.
    void ringSoundIsBuilt()
    {
        // FAX_BIN_DIR comes from the build environment; if it is unset, the path starts at the
        // root and open fails.
        QFile wav(qEnvironmentVariable("FAX_BIN_DIR") + QStringLiteral("/Audio/ringin.wav"));
        QVERIFY(wav.open(QIODevice::ReadOnly));
        const QByteArray bytes = wav.readAll();
        // Bytes 0 to 3 must be "RIFF" and bytes 8 to 15 must be "WAVEfmt "; bytes 4 to 7 hold the
        // chunk size and are not compared.
        QVERIFY(bytes.size() > 10000);
        QCOMPARE(bytes.mid(0, 4), QByteArray("RIFF"));
        QCOMPARE(bytes.mid(8, 8), QByteArray("WAVEfmt "));
    }
};

// The dialogs are widgets, so the test needs the full QApplication that QTEST_MAIN creates.
QTEST_MAIN(TestCdlgModemMessage)
#include "TestCdlgModemMessage.moc"
