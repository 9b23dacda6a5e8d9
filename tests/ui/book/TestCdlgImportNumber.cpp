// The instructions window of the number import: its result, the sample
// file it hands to the desktop, and the account of an import it gives.

#include "AppDir.h"
#include "CObjContactImport.h"
#include "CdlgImportNumber.h"
#include "CdlgTag.h"
#include "ClientFixture.h"
#include "FaxNumberImport.h"
#include "FaxNumberImportTexts.h"
#include "GbkCodec.h"

#include <QDesktopServices>
#include <QUrl>

// Tests the number-import instructions dialog and the report of a fax-number import, each test
// against a freshly built ClientFixture whose folder holds the files. init routes the desktop's
// file URLs to OpenUrl, so opening the example is recorded in opened instead of launching a
// program. cleanup removes that handler and the app-folder override before dropping the fixture.
// The report tests write a CSV into the folder, import it and compare the report text line by
// line.
class TestCdlgImportNumber : public QObject
{
    Q_OBJECT

public slots:
    // Stands in for the desktop's program for file URLs.
    void OpenUrl(const QUrl& url) { opened << url; }

private:
    std::unique_ptr<ClientFixture> f;
    // URLs passed to the desktop during the current test; init empties it so counts never carry
    // over.
    QList<QUrl> opened;

private slots:
    void init()
    {
        f = std::make_unique<ClientFixture>(false);
        opened.clear();
        // Registered by slot name, so any QDesktopServices::openUrl for a file URL calls OpenUrl
        // on this object.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "OpenUrl");
    }

    void cleanup()
    {
        // The handler and override are undone before f.reset(), since the override can point into
        // the fixture's folder.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        SetAppDirOverride(std::string());
        f.reset();
    }

    void goingOnGivesOneClosingZero()
    {
        CdlgImportNumber going(nullptr);
        QCOMPARE(going.windowTitle(), QStringLiteral("批量导入号码说明"));
        QCOMPARE(going.size(), QSize(496, 354));
        // Equal minimum and maximum sizes mean the window cannot be resized.
        QCOMPARE(going.minimumSize(), going.maximumSize());
        // Each button must be wider than its label text, so neither label is clipped.
        for (QPushButton* button : {going.ui.btn_start, going.ui.btn_example})
            QVERIFY(button->width() > button->fontMetrics().horizontalAdvance(button->text()));
        QCOMPARE(going.ui.btn_start->geometry().right(), 470);
        going.ui.btn_start->click();
        QCOMPARE(going.result(), 1);

        // Closed by its window button: 0, whatever the result was before.
        CdlgImportNumber closed(nullptr);
        // A result of 7 shows that closing sets 0 rather than keeping a stale value.
        closed.setResult(7);
        closed.show();
        closed.close();
        QCOMPARE(closed.result(), 0);
    }

    // The program folder may hold characters that mean something in a URL.
    void exampleReplacesOldCopyAndOpensIt()
    {
        // The space, '#' and '%' would be read as separator, fragment and escape in a raw URL, so
        // the opened URL must still give back this exact path.
        const QString folder = f->folder.Path() + QStringLiteral("传真 #1 100%/");
        QVERIFY(QDir().mkpath(folder));
        SetAppDirOverride(GbkCodec::PathToGbk(folder));
        const QString target = folder + QStringLiteral("example.xls");
        // An edited copy already exists; the button must overwrite it with the bundled sample.
        QVERIFY(f->folder.WriteFile(QStringLiteral("传真 #1 100%/example.xls"), "edited"));

        CdlgImportNumber dialog(nullptr);
        QCOMPARE(CdlgImportNumber::ExamplePath(), target);
        dialog.show();
        dialog.setResult(7);
        dialog.ui.btn_example->click();

        QFile sample(QStringLiteral(":/other/Resources/example.xls"));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        QCOMPARE(f->folder.ReadFile(QStringLiteral("传真 #1 100%/example.xls")), sample.readAll());
        // The fresh copy must stay writable so the user can edit it.
        QVERIFY(QFileInfo(target).isWritable());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.front().toLocalFile(), target);
        QVERIFY(CurrentTagWindow() != nullptr);
        QCOMPARE(CurrentTagWindow()->Text(), QStringLiteral("提取完成，正在打开"));
        // The example does not end the instructions.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), 7);
    }

    void reportText_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("no fax column")
            << QByteArray("姓名,电话\r\n张三,02012345678\r\n")
            << QStringList{QStringLiteral("无法导入：文件第一行没有“传真”列")};
        QTest::newRow("titles only")
            << QByteArray("传真\r\n") << QStringList{QStringLiteral("无法导入：文件中没有联系人")};
        // Rows count from the title as row 1: row 2 strips to 02012345678 and is imported, row 3
        // repeats it, row 4 is not a number, blank row 5 is neither imported nor refused, and row
        // 6 has 5 digits against 10 to 16, so two rows are refused.
        QTest::newRow("every row accounted for")
            << QByteArray("传真\r\n020-1234 5678\r\n02012345678\r\nabc\r\n\r\n12345\r\n")
            << QStringList{QStringLiteral("导入1个号码"), QStringLiteral("1个重复的号码只导入一次"),
                           QStringLiteral("2行没有导入："),
                           QStringLiteral("第4行“abc”：不是传真号码"),
                           QStringLiteral("第6行“12345”：号码位数不对（应为10到16位）")};
    }

    void reportText()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, lines);
        // The CSV is stored GBK-encoded, the form the import reads.
        QVERIFY(f->folder.WriteFile(QStringLiteral("numbers.csv"),
                                    GbkCodec::FromUnicodeBytes(QString::fromUtf8(csv))));
        const FaxNumberImportReport report =
            ImportFaxNumbersReported(f->folder.FilePath(QStringLiteral("numbers.csv")), 0);
        QCOMPARE(FaxNumberImportReportText(report).split(QLatin1Char('\n')), lines);
    }

    void missingFileIsNamedUnreadable()
    {
        // A missing file gives a report with a single unreadable line, not an error.
        const FaxNumberImportReport report =
            ImportFaxNumbersReported(f->folder.FilePath(QStringLiteral("gone.csv")), 0);
        QCOMPARE(FaxNumberImportReportText(report), QStringLiteral("无法导入：无法读取该文件"));
    }

    // A long list of refused rows names the first ten and counts the rest.
    void manyRefusedRowsAreCounted()
    {
        QByteArray csv("传真\r\n");
        for (int i = 0; i < 13; ++i)
            csv += "abc\r\n";
        QVERIFY(f->folder.WriteFile(QStringLiteral("bad.csv"), csv));
        const QStringList lines =
            FaxNumberImportReportText(
                ImportFaxNumbersReported(f->folder.FilePath(QStringLiteral("bad.csv")), 0))
                .split(QLatin1Char('\n'));
        // Thirteen "abc" rows fill rows 2 to 14: a leading line, the count line, ten named rows (2
        // to 11) and one line for the remaining 3.
        QCOMPARE(lines.size(), 2 + 10 + 1);
        QCOMPARE(lines.at(1), QStringLiteral("13行没有导入："));
        QCOMPARE(lines.at(11), QStringLiteral("第11行“abc”：不是传真号码"));
        QCOMPARE(lines.last(), QStringLiteral("……其余3行从略"));
    }
};

// QTEST_MAIN supplies main; the moc include is needed because the Q_OBJECT class lives in this
// .cpp.
QTEST_MAIN(TestCdlgImportNumber)
#include "TestCdlgImportNumber.moc"
