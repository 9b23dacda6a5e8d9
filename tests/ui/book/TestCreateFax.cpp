// The compose window with the real controller and store: what it refuses
// and says, and what it stores and queues when its checks pass.

#include "ComposeFixture.h"
#include "WholeFaxMark.h"

#include "CObjControl.h"
#include "CObjModemSend.h"
#include "CobjtSendFax.h"
#include "ModemControl.h"

#include "FaxNumberList.h"
#include "FaxPageLimit.h"
#include "MessageBoxRecorder.h"
#include "NormalizeFaxNumber.h"
#include "ScriptedFileDialogs.h"
#include "TiffFixture.h"

#include "CdlgMarketingTree.h"
#include "CdlgSelctePeople.h"
#include "CdlgTag.h"
#include "SendControl.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace
{
enum Command
{
    Draft,
    Send,
    WaitSend
};

void Run(CdlgCreateFax* window, int command)
{
    if (command == Draft)
        window->ui.CtlTbarSave->trigger();
    else if (command == Send)
        window->ui.CtlTbarSendFax->trigger();
    else
        window->ui.CtlTbarWaitSend->trigger();
    QVERIFY(ComposeFixture::Settled(window));
}

// Types text as a keyboard with an input method would, character by
// character (the key helpers of QtTest know Latin keys only).
void Type(QWidget* field, const QString& text)
{
    for (const QChar c : text)
    {
        QTest::sendKeyEvent(QTest::Press, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The smallest PDF Ghostscript opens: empty pages (no cross-reference
// table: Ghostscript rebuilds it, as for many PDFs in the wild).
QByteArray PdfOfPages(int pages)
{
    QByteArray kids;
    QByteArray objects;
    for (int i = 0; i < pages; ++i)
    {
        const QByteArray id = QByteArray::number(3 + i);
        kids += (i > 0 ? " " : "") + id + " 0 R";
        objects += id + " 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\n";
    }
    return "%PDF-1.1\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
           "2 0 obj<</Type/Pages/Kids[" +
           kids + "]/Count " + QByteArray::number(pages) + ">>endobj\n" + objects +
           "trailer<</Root 1 0 R>>\n%%EOF\n";
}

QByteArray OnePagePdf()
{
    return PdfOfPages(1);
}

QByteArray SmallPng()
{
    QImage image(16, 16, QImage::Format_Mono);
    image.fill(1);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Drops files on the window as a file manager does.
void DropFiles(QWidget* window, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
}

bool ChecksDone(QPointer<CdlgCreateFax> window)
{
    return QTest::qWaitFor(
        [&] { return window.isNull() || window->AttachmentChecksRunning() == 0; }, 120000);
}

QStringList NumbersOf(const FAX_INFO_CREATE& row)
{
    QStringList numbers;
    for (const std::string& number : row.called_nums)
        numbers.append(QString::fromStdString(number));
    return numbers;
}
} // namespace

class TestCreateFax : public QObject
{
    Q_OBJECT

private slots:
    void conversionRunsOffTheWindowThread_data();
    void conversionRunsOffTheWindowThread();
    void cancelStoresNothing();
    void twoWindowsSendAtOnce();
    void storedImageKeepsTheConvertersMark_data();
    void storedImageKeepsTheConvertersMark();
    void windowsOpenedInTurnStepAside();
    void typedNumber_data();
    void typedNumber();
    void repeatedNumbersDropped_data();
    void repeatedNumbersDropped();
    void storedOncePerNumber();
    void draftTakesTheTypedNumberOnce_data();
    void draftTakesTheTypedNumberOnce();
    void numberLimit_data();
    void numberLimit();
    void storeChecks_data();
    void storeChecks();
    void subject_data();
    void subject();
    void serverConversionChecks_data();
    void serverConversionChecks();
    void timedSend();
    void modemLine();
    void storedFaxOpensWithItsFields();
    void attachmentOutsideGbk();
    void attachmentRows();
    void droppedFilesAttach();
    void unfitFilesRefusedWhenAdded();
    void unfitAttachmentsToldAtStoring();
    void failedConversionKeepsTheWindow_data();
    void failedConversionKeepsTheWindow();
    void marketSummaryLinesUp();
    void importMenu_data();
    void importMenu();
    void numbersFromAFile_data();
    void numbersFromAFile();
    void closeAsks_data();
    void closeAsks();
    void closeWithoutWritingAsksNothing_data();
    void closeWithoutWritingAsksNothing();
    void attachmentsCheckedWhenAdded_data();
    void attachmentsCheckedWhenAdded();
    void sendListsEveryRefusedAttachment();
    void longFaxRefusedBeforeConverting_data();
    void longFaxRefusedBeforeConverting();
    void pageLimitTipOutlastsTheFileDialog();
    void dialogsStartInTheLastFolder_data();
    void dialogsStartInTheLastFolder();
    void importOfABadFileTellsWhy_data();
    void importOfABadFileTellsWhy();
};

// The number field takes digits only, at most 16; what is typed goes
// through the fax-number rules, and a refusal names its reason.
// Compose windows opened one after another (print jobs) each step aside
// from those open; alone again, a window opens in the middle.
void TestCreateFax::windowsOpenedInTurnStepAside()
{
    ComposeFixture f;
    QPointer<CdlgCreateFax> first = f.Open();
    QPointer<CdlgCreateFax> second = f.Open();
    QPointer<CdlgCreateFax> third = f.Open();
    const QPoint middle = first->pos();
    QCOMPARE(second->pos(), middle + QPoint(30, 30));
    QCOMPARE(third->pos(), middle + QPoint(60, 60));
    for (CdlgCreateFax* window : {first.data(), second.data(), third.data()})
        window->close();
    QTRY_VERIFY(first.isNull() && second.isNull() && third.isNull());
    QPointer<CdlgCreateFax> alone = f.Open();
    QCOMPARE(alone->pos(), middle);
    alone->close();
}

void TestCreateFax::typedNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("recipients");
    QTest::addColumn<QString>("tip");
    const QString format = QStringLiteral("正确格式为“区号+号码”：");
    QTest::newRow("9 digits") << "075512345"
                              << "075512345"
                              << "" << format + QStringLiteral("号码位数不对（应为10到16位）");
    QTest::newRow("10 digits") << "0755123456"
                               << ""
                               << "<0755123456>;" << QString();
    QTest::newRow("16 digits, international") << "0044207946095812"
                                              << ""
                                              << "<0044207946095812>;" << QString();
    QTest::newRow("17 typed, 16 taken") << "00442079460958123"
                                        << ""
                                        << "<0044207946095812>;" << QString();
    QTest::newRow("letters not taken") << "07a55-1234 5678"
                                       << ""
                                       << "<075512345678>;" << QString();
    QTest::newRow("area code without its 0") << "75512345678"
                                             << ""
                                             << "<075512345678>;" << QString();
    QTest::newRow("mobile keeps its digits") << "13800138000"
                                             << ""
                                             << "<13800138000>;" << QString();
    QTest::newRow("400 number keeps its digits") << "4008101234"
                                                 << ""
                                                 << "<4008101234>;" << QString();
    QTest::newRow("11 digits from 1, no mobile")
        << "12345678901"
        << "12345678901"
        << "" << format + QStringLiteral("11位号码以1开头，但不是手机号码");
    QTest::newRow("Hong Kong or Zunyi")
        << "85223456789"
        << "85223456789"
        << ""
        << format + QStringLiteral("分不清开头是国家代码还是区号：国际号码请写"
                                   "“+”或“00”，国内号码请写区号前的“0”");
}

void TestCreateFax::typedNumber()
{
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(QString, recipients);
    QFETCH(QString, tip);
    ComposeFixture f;
    CdlgCreateFax* window = f.Open();
    QTest::keyClicks(window->ui.edt_RecvNumber, typed);
    window->ui.btn_AddNumber->click();
    QCOMPARE(window->ui.edt_RecvNumber->text(), field);
    QCOMPARE(window->ui.edt_AddressSum->toPlainText(), recipients);
    QCOMPARE(window->LastTip(), tip);
    window->close();
}

// Numbers that dial the same line, however written, make one recipient:
// the repeat is dropped where it is added, and the tip names it.
void TestCreateFax::repeatedNumbersDropped_data()
{
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("recipients");
    QTest::addColumn<QString>("tip");
    const QString told = QStringLiteral("每个号码只发一次，已去掉重复的号码：");
    QTest::newRow("one number in three forms")
        << QString() << QStringList{"075512345678", "0755-1234 5678", "+86 755 1234 5678"}
        << "<075512345678>;" << told + "075512345678";
    QTest::newRow("a picked member typed again")
        << QStringLiteral("张三<0755-1234 5678>;李四<02161230002>;")
        << QStringList{"+86 21 6123 0002"}
        << QStringLiteral("张三<0755-1234 5678>;李四<02161230002>;") << told + "02161230002";
    QTest::newRow("area code without its 0 is the same line")
        << QStringLiteral("<075512345678>;") << QStringList{"755 1234 5678"} << "<075512345678>;"
        << told + "075512345678";
    QTest::newRow("different numbers all kept")
        << QString() << QStringList{"075512345678", "075512345679"}
        << "<075512345678>;<075512345679>;" << QString();
}

void TestCreateFax::repeatedNumbersDropped()
{
    QFETCH(QString, listed);
    QFETCH(QStringList, typed);
    QFETCH(QString, recipients);
    QFETCH(QString, tip);
    ComposeFixture f;
    CdlgCreateFax* window = f.Open();
    window->ui.edt_AddressSum->setPlainText(listed);
    for (const QString& number : typed)
    {
        QTest::keyClicks(window->ui.edt_RecvNumber, number);
        window->ui.btn_AddNumber->click();
    }
    QCOMPARE(window->ui.edt_AddressSum->toPlainText(), recipients);
    QCOMPARE(window->LastTip(), tip);
    QVERIFY(window->ui.edt_RecvNumber->text().isEmpty());
    window->close();
}

// Repeats written into the list itself: the first 等候发送 shows the list
// without them and stores nothing, the next stores each number once.
void TestCreateFax::storedOncePerNumber()
{
    ComposeFixture f;
    QPointer<CdlgCreateFax> window = f.Open();
    window->ui.edt_AddressSum->setPlainText(
        QStringLiteral("<075512345678>;王五<0755-1234 5678>;<+86 755 1234 5678>;<02161230002>;"));
    ComposeFixture::Attach(window, {f.File(QStringLiteral("a.pdf"))});
    window->ui.CtlTbarWaitSend->trigger();
    QVERIFY(ComposeFixture::Settled(window));
    QVERIFY(f.Stored().empty());
    QCOMPARE(window->ui.edt_AddressSum->toPlainText(),
             QStringLiteral("<075512345678>;<02161230002>;"));
    QCOMPARE(
        window->LastTip(),
        QStringLiteral("每个号码只发一次，已去掉重复的号码：0755-1234 5678、+86 755 1234 5678"));
    window->ui.CtlTbarWaitSend->trigger();
    QVERIFY(ComposeFixture::Settled(window));
    QCOMPARE(f.Stored().size(), size_t(1));
    QCOMPARE(NumbersOf(f.Stored().front()), (QStringList{"075512345678", "02161230002"}));
    QVERIFY(ComposeFixture::Closed(window));
}

// A number left in the number field goes into the draft once, also when
// the list holds it already in another form.
void TestCreateFax::draftTakesTheTypedNumberOnce_data()
{
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("typed only") << QString() << "0755-1234 5678" << QStringList{"075512345678"};
    QTest::newRow("typed again in another form")
        << "<075512345678>;"
        << "+86 755 1234 5678" << QStringList{"075512345678"};
    QTest::newRow("typed beside another")
        << "<02161230002>;"
        << "075512345678" << QStringList{"02161230002", "075512345678"};
}

void TestCreateFax::draftTakesTheTypedNumberOnce()
{
    QFETCH(QString, listed);
    QFETCH(QString, typed);
    QFETCH(QStringList, stored);
    ComposeFixture f;
    QPointer<CdlgCreateFax> window = f.Open();
    window->ui.edt_AddressSum->setPlainText(listed);
    QTest::keyClicks(window->ui.edt_RecvNumber, typed);
    Run(window, Draft);
    QCOMPARE(f.Stored().size(), size_t(1));
    QCOMPARE(NumbersOf(f.Stored().front()), stored);
    QVERIFY(ComposeFixture::Closed(window));
}

// With no limit from the server, 32 numbers make a fax and 33 are refused;
// the server's limit counts instead when it sent one.
void TestCreateFax::numberLimit_data()
{
    QTest::addColumn<int>("numbers");
    QTest::addColumn<int>("limit"); // -1: the server sent none
    QTest::addColumn<QString>("tip");
    QTest::addColumn<int>("rows");
    QTest::newRow("32, no limit sent") << 32 << -1 << QString() << 1;
    QTest::newRow("33, no limit sent") << 33 << -1 << QStringLiteral("最多32个号码,当前33个") << 0;
    QTest::newRow("33 of 50") << 33 << 50 << QString() << 2;
    QTest::newRow("51 of 50") << 51 << 50 << QStringLiteral("最多50个号码,当前51个") << 0;
}

void TestCreateFax::numberLimit()
{
    QFETCH(int, numbers);
    QFETCH(int, limit);
    QFETCH(QString, tip);
    QFETCH(int, rows);
    ComposeFixture f;
    if (limit >= 0)
        GetConfig()->SetInt(CONFIG_MAX_FAX_NUMBERS, limit);
    QPointer<CdlgCreateFax> window = f.Open();
    window->ui.edt_AddressSum->setPlainText(ComposeFixture::Recipients(numbers));
    ComposeFixture::Attach(window, {f.File(QStringLiteral("a.pdf"))});
    window->ui.CtlTbarWaitSend->trigger();
    QVERIFY(ComposeFixture::Settled(window));
    QCOMPARE(int(f.Stored().size()), rows);
    if (rows == 0)
    {
        QCOMPARE(window->LastTip(), tip);
        QVERIFY(window->isVisible());
        QCOMPARE(window->ui.edt_AddressSum->toPlainText(), ComposeFixture::Recipients(numbers));
        return;
    }
    int stored = 0;
    for (const FAX_INFO_CREATE& row : f.Stored())
        stored += int(row.called_nums.size());
    QCOMPARE(stored, numbers);
    QVERIFY(ComposeFixture::Closed(window));
}

// The three store commands share their checks: a draft needs valid
// recipients only, sending and waiting need attachments too. A refused
// command stores nothing and keeps the window.
void TestCreateFax::storeChecks_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("recipients");
    QTest::addColumn<bool>("attached");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<int>("box"); // 0: nothing stored
    QTest::addColumn<int>("uploads");
    const QString one = QStringLiteral("<0755123456>;");
    QTest::newRow("draft without attachments") << int(Draft) << one << false << QString() << 1 << 0;
    QTest::newRow("send without attachments")
        << int(Send) << one << false << QStringLiteral("还没有添加附件!") << 0 << 0;
    QTest::newRow("wait without attachments")
        << int(WaitSend) << one << false << QStringLiteral("还没有添加附件!") << 0 << 0;
    QTest::newRow("draft without recipients")
        << int(Draft) << QString() << true << QStringLiteral("请输入内容") << 0 << 0;
    QTest::newRow("send without recipients")
        << int(Send) << QString() << true << QStringLiteral("请在此处输入传真号码") << 0 << 0;
    QTest::newRow("send to a malformed list") << int(Send) << QStringLiteral("<12345>;") << true
                                              << QStringLiteral("传真号码格式错误") << 0 << 0;
    QTest::newRow("draft of a malformed list") << int(Draft) << QStringLiteral("<12345>;") << true
                                               << QStringLiteral("请输入内容") << 0 << 0;
    QTest::newRow("names before the numbers")
        << int(WaitSend) << QStringLiteral("张三<0755123456>;李四<0755654321>;") << true
        << QString() << 2 << 0;
    QTest::newRow("wait") << int(WaitSend) << one << true << QString() << 2 << 0;
    QTest::newRow("send") << int(Send) << one << true << QString() << 2 << 1;
}

void TestCreateFax::storeChecks()
{
    QFETCH(int, command);
    QFETCH(QString, recipients);
    QFETCH(bool, attached);
    QFETCH(QString, tip);
    QFETCH(int, box);
    QFETCH(int, uploads);
    ComposeFixture f;
    QPointer<CdlgCreateFax> window = f.Open();
    window->ui.edt_AddressSum->setPlainText(recipients);
    if (attached)
        ComposeFixture::Attach(window, {f.File(QStringLiteral("a.pdf"))});
    Run(window, command);
    QCOMPARE(f.QueuedUploads(), uploads);
    if (box == 0)
    {
        QCOMPARE(window->LastTip(), tip);
        QVERIFY(f.Stored().empty());
        QVERIFY(window->isVisible());
        return;
    }
    const std::vector<FAX_INFO_CREATE> stored = f.Stored();
    QCOMPARE(stored.size(), size_t(1));
    QCOMPARE(int(stored.front().Flags), box);
    QCOMPARE(NumbersOf(stored.front()), SplitFaxNumbers(recipients));
    QCOMPARE(int(stored.front().attachments.size()), attached ? 1 : 0);
    QVERIFY(f.client.messages.Texts().isEmpty());
    QVERIFY(ComposeFixture::Closed(window));
}

// An empty subject is stored as "无主题"; more than 120 characters cannot
// be typed.
void TestCreateFax::subject_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty") << QString() << QStringLiteral("无主题");
    QTest::newRow("typed") << QStringLiteral("报价单") << QStringLiteral("报价单");
    QTest::newRow("121 characters") << QString(121, QChar(0x62A5)) << QString(120, QChar(0x62A5));
}

void TestCreateFax::subject()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    ComposeFixture f;
    CdlgCreateFax* window = f.Open();
    window->ui.edt_AddressSum->setPlainText(QStringLiteral("<0755123456>;"));
    Type(window->ui.edt_Theme, typed);
    window->ui.CtlTbarSave->trigger();
    QVERIFY(ComposeFixture::Settled(window));
    QCOMPARE(f.Stored().size(), size_t(1));
    QCOMPARE(GbkCodec::ToUnicode(f.Stored().front().fax_subject), stored);
}

// With conversion by the server the attachments must fit its limits: the
// count it allows (1 when it sent none, 0 for a count that is no number)
// and its types, compared as written.
void TestCreateFax::serverConversionChecks_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("covAttaMax"); // empty: not sent
    QTest::addColumn<QString>("message");
    const QString tooMany = QStringLiteral("使用服务器转换附件时最多支持%1个");
    QTest::newRow("two, no limit sent")
        << QStringList{"a.doc", "b.doc"} << QString() << tooMany.arg(1);
    QTest::newRow("x.DOC") << QStringList{"x.DOC"} << QString()
                           << QStringLiteral(
                                  "附件类型不支持，用服务器转换支持的类型有:|doc|docx|tif|");
    QTest::newRow("x.doc") << QStringList{"x.doc"} << QString() << QString();
    QTest::newRow("three of three")
        << QStringList{"a.doc", "b.tif", "c.docx"} << QStringLiteral("3") << QString();
    QTest::newRow("limit not a number")
        << QStringList{"a.doc"} << QStringLiteral("x") << tooMany.arg(0);
}

void TestCreateFax::serverConversionChecks()
{
    QFETCH(QStringList, names);
    QFETCH(QString, covAttaMax);
    QFETCH(QString, message);
    ComposeFixture f;
    GetConfig()->SetInt(CONFIG_ATTA_SERVER_CONVERT, 1);
    if (!covAttaMax.isEmpty())
        GetConfig()->SetParam("covAttaMax", covAttaMax.toStdString());
    CdlgCreateFax* window = f.Open();
    window->ui.edt_AddressSum->setPlainText(QStringLiteral("<0755123456>;"));
    QStringList paths;
    for (const QString& name : names)
        paths.append(f.File(name));
    ComposeFixture::Attach(window, paths);
    window->ui.CtlTbarWaitSend->trigger();
    QVERIFY(ComposeFixture::Settled(window));
    if (!message.isEmpty())
    {
        QCOMPARE(f.client.messages.Texts(), QStringList{message});
        QVERIFY(f.Stored().empty());
        return;
    }
    // Stored to be converted by the server: no image made here.
    QVERIFY(f.client.messages.Texts().isEmpty());
    QCOMPARE(f.Stored().size(), size_t(1));
    QCOMPARE(int(f.Stored().front().server_cov_state), -1);
    QCOMPARE(f.converter.calls, 0);
    QCOMPARE(f.client.hub->GetTaskPool()->GetTypeCount(TASK_SEND_FAX), 1); // the attachments go up
}

// The timed-send time counts only with its box ticked.
void TestCreateFax::timedSend()
{
    ComposeFixture f;
    const QDateTime later = QDateTime::currentDateTime().addDays(2);
    for (bool ticked : {false, true})
    {
        CdlgCreateFax* window = f.Open();
        window->ui.edt_AddressSum->setPlainText(QStringLiteral("<0755123456>;"));
        window->ui.dt_DateTime->setDateTime(later);
        if (ticked)
            window->ui.check_TimeingSend->click();
        QCOMPARE(window->ui.dt_DateTime->isEnabled(), ticked);
        window->ui.CtlTbarSave->trigger();
        QVERIFY(ComposeFixture::Settled(window));
    }
    const std::vector<FAX_INFO_CREATE> stored = f.Stored();
    QCOMPARE(stored.size(), size_t(2));
    QCOMPARE(stored[0].time_fix, 0u);
    QCOMPARE(qint64(stored[1].time_fix), later.toSecsSinceEpoch());
}

// The line choice is there only with a modem set; 发送 on it takes the fax
// into the sent box as a local fax for the modem: nothing is left in the
// outbox and nothing is queued for the service.
void TestCreateFax::modemLine()
{
    ComposeFixture f;
    CObjConfig::Instance()->SetString(CONFIG_USB_COM, "");
    CdlgCreateFax* plain = f.Open();
    QVERIFY(plain->ui.check_ModemLine->isHidden());
    QVERIFY(!plain->SetModemLine(true));
    plain->close();

    CObjConfig::Instance()->SetString(CONFIG_USB_COM, "ttyNONE"); // no modem answers there
    QPointer<CdlgCreateFax> window = f.Open();
    QVERIFY(!window->ui.check_ModemLine->isHidden());
    window->ui.check_TimeingSend->click();
    QVERIFY(window->SetModemLine(true));
    QVERIFY(!window->ui.check_TimeingSend->isEnabled());
    QVERIFY(!window->ui.dt_DateTime->isEnabled());
    window->ui.edt_AddressSum->setPlainText(QStringLiteral("<0755123456>;"));
    ComposeFixture::Attach(window, {f.File(QStringLiteral("a.pdf"))});
    QSignalSpy idle(f.client.control->Modem()->ModemSender(), &CObjModemSend::idle);
    Run(window, Send);
    QVERIFY(ComposeFixture::Closed(window));
    QVERIFY(f.Stored().empty());
    QCOMPARE(f.QueuedUploads(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty(), 30000);
    const uint32_t id = uint32_t(f.db->QueryInt("SELECT MAX(fax_seq_id) FROM tb_SendPool;"));
    QVERIFY(CObjFaxInfoDB::IsLocalSend(id));
    FAX_INFO_SEND fax;
    QVERIFY(f.db->SelectSendPool(id, &fax));
    QCOMPARE(fax.time_fix, 0u);
    QCOMPARE(fax.numbers.size(), size_t(1));
    QCOMPARE(fax.numbers[0].num, std::string("0755123456"));
    QCOMPARE(int(fax.numbers[0].state_code), 3); // no modem: failed, not tried again
    QVERIFY(fax.is_send_end);
}

// A stored outbox fax opens with its recipients, attachments, timed-send
// time and private flag.
void TestCreateFax::storedFaxOpensWithItsFields()
{
    ComposeFixture f;
    const QDateTime at = QDateTime::currentDateTime().addDays(1);
    FAX_INFO_CREATE fax;
    fax.fax_seq_id = 5;
    fax.Flags = LOCAL_BOX_WAIT_SEND;
    fax.secret_ind = 1;
    fax.time_fix = uint32_t(at.toSecsSinceEpoch());
    fax.fax_subject = GbkCodec::FromUnicode(QStringLiteral("合同"));
    fax.called_nums = {"0755123456", "02087654321"};
    fax.attachments = {GbkCodec::PathToGbk(f.File(QStringLiteral("c.pdf"))),
                       GbkCodec::PathToGbk(f.File(QStringLiteral("d.png")))};
    QVERIFY(f.db->InsertCreatePool(fax));

    f.client.control->Sending()->OpenStoredFax(CObjFaxInfoDB::ToPoolSeq(5, POOL_CREATE));
    CdlgCreateFax* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* compose = qobject_cast<CdlgCreateFax*>(widget))
            window = compose;
    QVERIFY(window != nullptr);
    QCOMPARE(window->ui.edt_AddressSum->toPlainText(),
             QStringLiteral("<0755123456>;<02087654321>;"));
    QCOMPARE(window->ui.edt_Theme->text(), QStringLiteral("合同"));
    QVERIFY(window->ui.check_TimeingSend->isChecked());
    QVERIFY(window->ui.dt_DateTime->isEnabled());
    QCOMPARE(window->ui.dt_DateTime->dateTime().toSecsSinceEpoch(), at.toSecsSinceEpoch());
    QVERIFY(window->ui.check_private->isChecked());
    QCOMPARE(window->ui.lst_FileSum->count(), 2);
    QCOMPARE(window->ui.lst_FileSum->item(1)->text(), f.client.folder.FilePath("d.png"));

    // Saved again as a draft: the same fax, rewritten in place.
    window->ui.CtlTbarSave->trigger();
    QVERIFY(ComposeFixture::Settled(window));
    const std::vector<FAX_INFO_CREATE> stored = f.Stored();
    QCOMPARE(stored.size(), size_t(1));
    QCOMPARE(stored.front().fax_seq_id, 5u);
    QCOMPARE(int(stored.front().Flags), int(LOCAL_BOX_DRAFT));
}

// A file whose name the local code page cannot write attaches, converts
// and is stored under its own name.
void TestCreateFax::attachmentOutsideGbk()
{
    ComposeFixture f;
    const QString path = f.File(QStringLiteral("offer \U0001F4E0 ใบเสนอ.pdf"));
    CdlgCreateFax* window = f.Open();
    window->ui.edt_AddressSum->setPlainText(QStringLiteral("<0755123456>;"));
    ComposeFixture::Attach(window, {path});
    window->ui.CtlTbarWaitSend->trigger();
    QVERIFY(ComposeFixture::Settled(window));
    QCOMPARE(f.converter.calls, 1);
    QCOMPARE(f.converter.files.size(), size_t(1));
    QCOMPARE(GbkCodec::PathFromGbk(f.converter.files.front()), path);
    const std::vector<FAX_INFO_CREATE> stored = f.Stored();
    QCOMPARE(stored.size(), size_t(1));
    QCOMPARE(GbkCodec::PathFromGbk(stored.front().attachments.front()), path);
    QVERIFY(stored.front().fax_pages > 0);
}

// Moving, removing, and the buttons that need a selection.
void TestCreateFax::attachmentRows()
{
    ComposeFixture f;
    CdlgCreateFax* window = f.Open();
    QListWidget* list = window->ui.lst_FileSum;
    ComposeFixture::Attach(window, {"a", "b", "c"});
    QVERIFY(!window->ui.btn_RemoveFile->isEnabled());
    list->setCurrentRow(0);
    QVERIFY(window->ui.btn_RemoveFile->isEnabled() && window->ui.btn_UpFile->isEnabled());
    window->Ctl_MoveUp(); // the first row stays
    window->Ctl_MoveDown();
    window->Ctl_MoveDown();
    window->Ctl_MoveDown(); // the last row stays
    QCOMPARE(list->currentRow(), 2);
    const auto texts = [list]
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out.append(list->item(i)->text());
        return out;
    };
    QCOMPARE(texts(), (QStringList{"b", "c", "a"}));
    list->item(0)->setSelected(true);
    window->ui.btn_RemoveFile->click();
    QCOMPARE(texts(), QStringList{"c"});
    list->clearSelection();
    QVERIFY(!window->ui.btn_OpenFile->isEnabled());
    QVERIFY(window->ui.btn_AddFile->isEnabled());
}

// Files dropped on the window become attachments; other links do not.
void TestCreateFax::droppedFilesAttach()
{
    ComposeFixture f;
    CdlgCreateFax* window = f.Open();
    const QString file = f.File(QStringLiteral("dropped.pdf"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file), QUrl(QStringLiteral("https://example.com/a.pdf"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    QCOMPARE(window->ui.lst_FileSum->count(), 1);
    QCOMPARE(window->ui.lst_FileSum->item(0)->text(), file);
}

// Files the converter will not take are refused as they come, each by name
// and reason in one message; the others are added.
void TestCreateFax::unfitFilesRefusedWhenAdded()
{
    ComposeFixture f;
    CdlgCreateFax* window = f.Open();
    const QString good = f.File(QStringLiteral("报价.pdf"));
    const QString empty = f.File(QStringLiteral("empty.pdf"), QByteArray());
    QFile::resize(empty, 0);
    const QString program = f.File(QStringLiteral("setup.exe"), QByteArray("MZ\x90\0\x03", 5));
    const QString picture = f.File(QStringLiteral("photo.pdf"), ComposeFixture::StartOf("a.png"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(empty), QUrl::fromLocalFile(good),
                  QUrl::fromLocalFile(program), QUrl::fromLocalFile(picture)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    QCOMPARE(window->ui.lst_FileSum->count(), 1);
    QCOMPARE(window->ui.lst_FileSum->item(0)->text(), good);
    QCOMPARE(f.client.messages.Texts(),
             QStringList{QStringLiteral("以下文件不能作为传真附件,没有添加:\n\n"
                                        "文件“empty.pdf”:文档是空的,没有可以转换的内容。\n"
                                        "文件“setup.exe”:不支持该文件类型。\n"
                                        "文件“photo.pdf”的内容是PNG图片,与它的扩展名“.pdf”不符。"
                                        "请把扩展名改为“.png”后再添加。")});
    QCOMPARE(f.converter.calls, 0);
}

// Attachments that came with a stored fax, or changed on disk since they
// were added, are checked again at storing: one message for all of them,
// nothing converted or stored, the window kept.
void TestCreateFax::unfitAttachmentsToldAtStoring()
{
    ComposeFixture f;
    QPointer<CdlgCreateFax> window = f.Open();
    window->ui.edt_AddressSum->setPlainText(QStringLiteral("<0755123456>;"));
    const QString good = f.File(QStringLiteral("a.pdf"));
    const QString emptied = f.File(QStringLiteral("b.pdf"));
    ComposeFixture::Attach(window, {good, emptied, f.client.folder.FilePath("gone.pdf")});
    QFile::resize(emptied, 0);
    window->ui.CtlTbarSendFax->trigger();
    QVERIFY(ComposeFixture::Settled(window));
    QCOMPARE(f.client.messages.Texts(),
             QStringList{QStringLiteral("以下附件不能转换为传真,请移除或更换后再试:\n\n"
                                        "文件“b.pdf”:文档是空的,没有可以转换的内容。\n"
                                        "文件“gone.pdf”找不到或无法读取。")});
    QCOMPARE(f.converter.calls, 0);
    QVERIFY(f.Stored().empty());
    QVERIFY(window->isVisible());
    QCOMPARE(window->ui.lst_FileSum->count(), 3);
}

// Attachments the converter fails on: no fax without pages is stored, in
// any box; the converter's own text is shown once and the window keeps
// everything the user typed.
void TestCreateFax::failedConversionKeepsTheWindow_data()
{
    QTest::addColumn<int>("command");
    QTest::newRow("send") << int(Send);
    QTest::newRow("wait") << int(WaitSend);
    QTest::newRow("draft") << int(Draft);
}

void TestCreateFax::failedConversionKeepsTheWindow()
{
    QFETCH(int, command);
    ComposeFixture f;
    const QString reason =
        QStringLiteral("转换失败[9],原因如下:\n\n文件“broken.pdf”已损坏,无法读出其中的内容。");
    f.converter.result = 9;
    f.converter.error = GbkCodec::FromUnicode(reason);
    QPointer<CdlgCreateFax> window = f.Open();
    window->ui.edt_AddressSum->setPlainText(QStringLiteral("<0755123456>;"));
    window->ui.edt_Theme->setText(QStringLiteral("报价单"));
    ComposeFixture::Attach(window, {f.File(QStringLiteral("broken.pdf"))});
    Run(window, command);
    QCOMPARE(f.client.messages.Texts(), QStringList{reason});
    QVERIFY(f.Stored().empty());
    QCOMPARE(f.QueuedUploads(), 0);
    QVERIFY(window->isVisible());
    QCOMPARE(window->ui.edt_AddressSum->toPlainText(), QStringLiteral("<0755123456>;"));
    QCOMPARE(window->ui.edt_Theme->text(), QStringLiteral("报价单"));
    QCOMPARE(window->ui.lst_FileSum->count(), 1);

    // Mended, the same window stores it.
    f.converter.result = 0;
    Run(window, command);
    QCOMPARE(f.Stored().size(), size_t(1));
    QVERIFY(f.Stored().front().fax_pages > 0);
}

// Two targets whose texts differ in length: the counts start at the same
// byte column in the local code page; a sent marketing fax adds its counts.
void TestCreateFax::marketSummaryLinesUp()
{
    ComposeFixture f;
    BASE_MARKET_ shenzhen;
    shenzhen.strCountry = QStringLiteral("中国");
    shenzhen.strProvince = QStringLiteral("广东");
    shenzhen.strCity = QStringLiteral("深圳");
    shenzhen.nNumCount = 1200;
    shenzhen.nSendNum = 300;
    shenzhen.nSuccessNum = 280;
    BASE_MARKET_ china;
    china.strCountry = QStringLiteral("中国");
    china.strVocation = QStringLiteral("制造业");
    china.nNumCount = 52000;
    STU_dlgCreateData sent; // a marketing fax sent already, opened again
    sent.nPoolType = POOL_MARKET;
    sent.uLocalSeq = 7;
    sent.arrMarkObj = {shenzhen, china};
    CdlgCreateFax* window = f.Open(sent);
    const QStringList lines = window->ui.edt_AddressSum->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines[0].left(lines[0].indexOf(QStringLiteral("、"))),
             QStringLiteral("[1]地区行业：中国-广东-深圳"));
    const auto countColumn = [](const QString& line) {
        return GbkCodec::FromUnicodeBytes(line.left(line.indexOf(QStringLiteral("号码数量"))))
            .size();
    };
    QCOMPARE(countColumn(lines[0]), countColumn(lines[1]));
    QVERIFY(lines[1].contains(QStringLiteral("、制造业")));
    QVERIFY(lines[0].contains(QStringLiteral("、所有行业")));
    QCOMPARE(lines.mid(2).join(QLatin1Char('\n')),
             QStringLiteral("\n已发送:300个(成功:280  失败:20)\n未发送:900个\n"));
    QVERIFY(window->ui.edt_AddressSum->isReadOnly());
}

// Each entry of the import menu opens its own window: the address-book
// picker (starting from the recipients, its picks replace them), the
// instructions before a file import (closed: no file is asked for), the
// marketing-target picker (its targets make the fax a marketing fax).
void TestCreateFax::importMenu_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("opens");
    QTest::addColumn<QString>("recipients");
    QTest::newRow("address book") << "action_FromAddress"
                                  << "CdlgSelctePeople"
                                  << QStringLiteral("<0755123456>;张三<0755654321>;");
    QTest::newRow("file") << "action_FromFile"
                          << "CdlgImportNumber"
                          << "<0755123456>;";
    QTest::newRow("marketing") << "action_FromMarketing"
                               << "CdlgMarketingTree"
                               << QStringLiteral(
                                      "[1]地区行业：中国-广东-深圳、所有行业     号码数量：120\n");
}

void TestCreateFax::importMenu()
{
    QFETCH(QString, entry);
    QFETCH(QString, opens);
    QFETCH(QString, recipients);
    ComposeFixture f;
    GetConfig()->SetInt(CONFIG_MARKETING_RIGHT, 1);
    CdlgCreateFax* window = f.Open();
    window->ui.edt_AddressSum->setPlainText(QStringLiteral("<0755123456>;"));
    QString opened;
    QStringList preset;
    // Polled: the window may run events of its own before its modal dialog
    // is up, and a single shot would then find nothing and leave it open.
    QTimer answer;
    answer.setInterval(20);
    connect(&answer, &QTimer::timeout, window,
            [&]
            {
                QWidget* modal = QApplication::activeModalWidget();
                if (modal == nullptr || qobject_cast<CdlgMarketingTree*>(modal) != nullptr)
                    return;
                answer.stop();
                opened = QString::fromLatin1(modal->metaObject()->className());
                if (auto* picker = qobject_cast<CdlgSelctePeople*>(modal))
                {
                    preset.append(picker->GetSelected());
                    picker->SetSelected(QStringLiteral("张三<0755654321>"));
                    picker->done(2);
                }
                else if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->done(0);
            });
    answer.start();
    auto* action = window->findChild<QAction*>(entry);
    QVERIFY(action != nullptr);
    window->ui.tbtn_ImportPeople->triggered(action);
    if (opens == QLatin1String("CdlgMarketingTree"))
    {
        auto* picker = qobject_cast<CdlgMarketingTree*>(QApplication::activeModalWidget());
        QVERIFY(picker != nullptr);
        opened = QString::fromLatin1(picker->metaObject()->className());
        BASE_MARKET_ target;
        target.strCountry = QStringLiteral("中国");
        target.strProvince = QStringLiteral("广东");
        target.strCity = QStringLiteral("深圳");
        target.nNumCount = 120;
        emit picker->sig_MarketingTree({target});
        picker->close();
        QVERIFY(window->ui.edt_AddressSum->isReadOnly());
    }
    else
    {
        QTRY_VERIFY(!opened.isEmpty());
    }
    QCOMPARE(opened, opens);
    if (opens == QLatin1String("CdlgSelctePeople"))
        QCOMPARE(preset, QStringList{QStringLiteral("<0755123456>;")});
    // The picker keeps its own order; what counts is that its picks, the
    // preset included, replace the recipients.
    QStringList shown = window->ui.edt_AddressSum->toPlainText().split(QLatin1Char(';'));
    QStringList wanted = recipients.split(QLatin1Char(';'));
    shown.sort();
    wanted.sort();
    QCOMPARE(shown, wanted);
    window->close();
}

// 导入文件中的号码: every number with its 姓名; rows left out (the limit,
// duplicates, cells that are no number) are counted and told why.
void TestCreateFax::numbersFromAFile_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<int>("limit"); // 0: the server sent none
    QTest::addColumn<QString>("recipients");
    QTest::addColumn<QStringList>("message"); // its lines; none when every row came in
    const QByteArray two("姓名,传真\r\n张三,0755-12345601\r\n李四,0755-12345602\r\n");
    QTest::newRow("two named rows")
        << two << 0 << QStringLiteral("张三<075512345601>;李四<075512345602>;") << QStringList();
    QTest::newRow("a row without a name")
        << QByteArray("姓名,传真\r\n,0755-12345601\r\n李四,0755-12345602\r\n") << 0
        << QStringLiteral("<075512345601>;李四<075512345602>;") << QStringList();
    QTest::newRow("the limit stops it")
        << two << 1 << QStringLiteral("张三<075512345601>;")
        << QStringList{QStringLiteral("导入1个号码"),
                       QStringLiteral("已达到号码数量的上限，其余的行没有读取")};
    QTest::newRow("a duplicate and no number")
        << QByteArray("姓名,传真\r\n张三,0755-12345601\r\n张三,075512345601\r\n"
                      "王五,abc\r\n")
        << 0 << QStringLiteral("张三<075512345601>;")
        << QStringList{QStringLiteral("导入1个号码"), QStringLiteral("1个重复的号码只导入一次"),
                       QStringLiteral("1行没有导入："), QStringLiteral("第4行“abc”：不是传真号码")};
}

void TestCreateFax::numbersFromAFile()
{
    QFETCH(QByteArray, csv);
    QFETCH(int, limit);
    QFETCH(QString, recipients);
    QFETCH(QStringList, message);
    ComposeFixture f;
    if (limit > 0)
        GetConfig()->SetInt(CONFIG_MAX_FAX_NUMBERS, limit);
    const QString file =
        f.File(QStringLiteral("numbers.csv"), GbkCodec::FromUnicodeBytes(QString::fromUtf8(csv)));
    ScriptedFileDialogs dialogs;
    dialogs.AnswerNext(file);
    CdlgCreateFax* window = f.Open();
    window->Ctl_ImportAddress();
    QCOMPARE(window->ui.edt_AddressSum->toPlainText(), recipients);
    QCOMPARE(SplitFaxNumbers(recipients).size(), recipients.count(QLatin1Char(';')));
    QCOMPARE(f.client.messages.Texts(),
             message.isEmpty() ? QStringList() : QStringList{message.join(QLatin1Char('\n'))});
    window->close();
}

// The attachments are converted on another thread than the window's: the
// window's events go on meanwhile (a timer fires, the progress row shows,
// the commands are locked), and the fax is stored once the image is there.
void TestCreateFax::conversionRunsOffTheWindowThread_data()
{
    QTest::addColumn<int>("command");
    QTest::newRow("发送") << int(Send);
    QTest::newRow("保存草稿") << int(Draft);
    QTest::newRow("等候发送") << int(WaitSend);
}

void TestCreateFax::conversionRunsOffTheWindowThread()
{
    QFETCH(int, command);
    ComposeFixture f;
    f.converter.delayMs = 400;
    QPointer<CdlgCreateFax> window = f.Open();
    window->ui.edt_AddressSum->setPlainText(QStringLiteral("<0755123456>;"));
    ComposeFixture::Attach(window, {f.File(QStringLiteral("a.pdf"))});
    if (command == Send)
        window->ui.CtlTbarSendFax->trigger();
    else if (command == Draft)
        window->ui.CtlTbarSave->trigger();
    else
        window->ui.CtlTbarWaitSend->trigger();
    QVERIFY(window->IsStoring());
    QVERIFY(f.Stored().empty());
    QVERIFY(window->ui.progressAction->isVisible());
    QVERIFY(!window->ui.CtlTbarSendFax->isEnabled());
    bool ticked = false;
    QTimer::singleShot(0, [&ticked] { ticked = true; });
    QTRY_VERIFY(ticked);
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 30000);
    QVERIFY(f.converter.thread != nullptr);
    QVERIFY(f.converter.thread != QThread::currentThreadId());
    QCOMPARE(f.Stored().size(), size_t(1));
    QCOMPARE(int(f.Stored().front().fax_pages), 2);
    QCOMPARE(f.QueuedUploads(), command == Send ? 1 : 0);
}

// 取消 stops the conversion: nothing is stored, no image is left, no box
// is shown, and the window is as it was, ready for another try.
void TestCreateFax::cancelStoresNothing()
{
    ComposeFixture f;
    f.converter.delayMs = 60000;
    QPointer<CdlgCreateFax> window = f.Open();
    window->ui.edt_AddressSum->setPlainText(QStringLiteral("<0755123456>;"));
    window->ui.edt_Theme->setText(QStringLiteral("报价"));
    ComposeFixture::Attach(window, {f.File(QStringLiteral("a.pdf"))});
    window->ui.CtlTbarSendFax->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(f.converter.converting, 30000);
    QTest::mouseClick(window->ui.btn_Cancel, Qt::LeftButton);
    QVERIFY(ComposeFixture::Settled(window));
    QVERIFY(!window.isNull());
    QVERIFY(window->isVisible());
    QVERIFY(f.Stored().empty());
    QCOMPARE(f.QueuedUploads(), 0);
    QVERIFY(f.client.messages.Texts().isEmpty());
    const QString created =
        GbkCodec::PathFromGbk(f.db->GetUserDir()) + QStringLiteral("CreateFile");
    QVERIFY(QDir(created).entryList(QDir::Files).isEmpty());
    QVERIFY(!window->ui.progressAction->isVisible());
    QVERIFY(window->ui.CtlTbarSendFax->isEnabled());
    QCOMPARE(window->ui.edt_AddressSum->toPlainText(), QStringLiteral("<0755123456>;"));
    QCOMPARE(window->ui.edt_Theme->text(), QStringLiteral("报价"));
    QCOMPARE(window->ui.lst_FileSum->count(), 1);
}

// Two compose windows converting at the same time each store their own
// fax, under ids of their own, each with its image.
void TestCreateFax::twoWindowsSendAtOnce()
{
    ComposeFixture f;
    f.converter.delayMs = 300;
    QPointer<CdlgCreateFax> first = f.Open();
    QPointer<CdlgCreateFax> second = f.Open();
    first->ui.edt_AddressSum->setPlainText(QStringLiteral("<0755111111>;"));
    second->ui.edt_AddressSum->setPlainText(QStringLiteral("<0755222222>;"));
    ComposeFixture::Attach(first, {f.File(QStringLiteral("a.pdf"))});
    ComposeFixture::Attach(second, {f.File(QStringLiteral("b.pdf"))});
    first->ui.CtlTbarSendFax->trigger();
    second->ui.CtlTbarSendFax->trigger();
    QVERIFY(first->IsStoring() && second->IsStoring());
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull() && second.isNull(), 30000);
    const std::vector<FAX_INFO_CREATE> rows = f.Stored();
    QCOMPARE(rows.size(), size_t(2));
    QStringList numbers;
    for (const FAX_INFO_CREATE& row : rows)
    {
        numbers += NumbersOf(row);
        QVERIFY(QFileInfo(GbkCodec::PathFromGbk(f.db->GetFaxFilePath(row.fax_seq_id, POOL_CREATE)))
                    .size() > 0);
    }
    numbers.sort();
    QCOMPARE(numbers, (QStringList{"0755111111", "0755222222"}));
    QVERIFY(rows[0].fax_seq_id != rows[1].fax_seq_id);
    QCOMPARE(f.QueuedUploads(), 2);
}

// The fax stored in the box is a copy of the converted one: it carries the
// converter's mark on to a later fax made of it, and only when the
// converted one had it.
void TestCreateFax::storedImageKeepsTheConvertersMark_data()
{
    QTest::addColumn<bool>("marked");
    QTest::newRow("converted and marked") << true;
    QTest::newRow("without a mark") << false;
}

void TestCreateFax::storedImageKeepsTheConvertersMark()
{
    QFETCH(bool, marked);
    ComposeFixture f;
    f.converter.markImage = marked;
    QPointer<CdlgCreateFax> window = f.Open();
    window->ui.edt_AddressSum->setPlainText(QStringLiteral("<0755111111>;"));
    ComposeFixture::Attach(window, {f.File(QStringLiteral("a.pdf"))});
    window->ui.CtlTbarSendFax->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 30000);
    const std::vector<FAX_INFO_CREATE> rows = f.Stored();
    QCOMPARE(rows.size(), size_t(1));
    const QString image =
        GbkCodec::PathFromGbk(f.db->GetFaxFilePath(rows[0].fax_seq_id, POOL_CREATE));
    QVERIFY(QFileInfo(image).size() > 0);
    QCOMPARE(WholeFaxMark::Holds(QFile::encodeName(image).toStdString()), marked);
}

// Closing a window holding what the user wrote asks first: 保存草稿
// stores a draft and closes, 不保存 closes, 取消 keeps it all; Esc asks
// as the title bar's button does.
void TestCreateFax::closeAsks_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("byEscape");
    QTest::addColumn<bool>("stillOpen");
    QTest::addColumn<bool>("draftStored");
    QTest::newRow("保存草稿") << int(QMessageBox::Save) << false << false << true;
    QTest::newRow("不保存") << int(QMessageBox::Discard) << false << false << false;
    QTest::newRow("取消") << int(QMessageBox::Cancel) << false << true << false;
    QTest::newRow("Esc, 取消") << int(QMessageBox::Cancel) << true << true << false;
    QTest::newRow("Esc, 不保存") << int(QMessageBox::Discard) << true << false << false;
}

void TestCreateFax::closeAsks()
{
    QFETCH(int, answer);
    QFETCH(bool, byEscape);
    QFETCH(bool, stillOpen);
    QFETCH(bool, draftStored);
    ComposeFixture f;
    QPointer<CdlgCreateFax> window = f.Open();
    window->ui.edt_AddressSum->setPlainText(QStringLiteral("<0755123456>;"));
    window->ui.edt_Theme->setText(QStringLiteral("报价单"));
    ComposeFixture::Attach(window, {f.File(QStringLiteral("a.pdf"))});
    f.client.messages.SetNextAnswer(QMessageBox::StandardButton(answer));
    if (byEscape)
    {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Escape);
    }
    else
        window->close();
    QCOMPARE(f.client.messages.Texts(),
             QStringList{QStringLiteral("这份传真还没有保存，关闭前要保存为草稿吗？")});
    QCOMPARE(f.client.messages.ButtonTexts(),
             (QList<QStringList>{
                 {QStringLiteral("保存草稿"), QStringLiteral("取消"), QStringLiteral("不保存")}}));
    QVERIFY(!f.client.messages.Titles().value(0).trimmed().isEmpty());
    QVERIFY(ComposeFixture::Settled(window));
    if (stillOpen)
    {
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->ui.edt_Theme->text(), QStringLiteral("报价单"));
        QCOMPARE(window->ui.lst_FileSum->count(), 1);
    }
    else
        QVERIFY(ComposeFixture::Closed(window));
    const std::vector<FAX_INFO_CREATE> stored = f.Stored();
    QCOMPARE(stored.size(), size_t(draftStored ? 1 : 0));
    if (draftStored)
        QCOMPARE(int(stored.front().Flags), int(LOCAL_BOX_DRAFT));
    delete window;
}

// Nothing written, or a stored fax opened and left as it was: the window
// closes without a question.
void TestCreateFax::closeWithoutWritingAsksNothing_data()
{
    QTest::addColumn<bool>("storedFax");
    QTest::newRow("empty window") << false;
    QTest::newRow("stored draft unchanged") << true;
}

void TestCreateFax::closeWithoutWritingAsksNothing()
{
    QFETCH(bool, storedFax);
    ComposeFixture f;
    STU_dlgCreateData data;
    if (storedFax)
    {
        data.strCalled = QStringLiteral("<0755123456>;");
        data.strSubject = QStringLiteral("旧稿");
    }
    QPointer<CdlgCreateFax> window = f.Open(data);
    window->close();
    QVERIFY(ComposeFixture::Closed(window));
    QVERIFY(f.client.messages.Texts().isEmpty());
}

// Each attachment is opened whole in a worker as it is added: a file that
// cannot be sent is marked in red with its reason at once, a good one
// shows its pages.
void TestCreateFax::attachmentsCheckedWhenAdded_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refusal"); // empty: it can be sent
    QTest::addColumn<QString>("tip");
    QTest::newRow("PDF") << "good.pdf" << OnePagePdf() << QString() << "1页";
    QTest::newRow("damaged PDF") << "broken.pdf"
                                 << QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\ngarbage")
                                 << "文件“broken.pdf”已损坏或不完整,无法打开。"
                                 << "不能发送：文件“broken.pdf”已损坏或不完整,无法打开。";
    QTest::newRow("picture") << "good.png" << SmallPng() << QString() << "1页";
    QTest::newRow("picture with a broken header")
        << "broken.png" << ComposeFixture::StartOf("a.png")
        << "文件“broken.png”已损坏或不完整,无法打开。"
        << "不能发送：文件“broken.png”已损坏或不完整,无法打开。";
}

void TestCreateFax::attachmentsCheckedWhenAdded()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);
    QFETCH(QString, tip);
    ComposeFixture f;
    QPointer<CdlgCreateFax> window = f.Open();
    DropFiles(window, {f.File(name, bytes)});
    QCOMPARE(window->ui.lst_FileSum->count(), 1);
    QVERIFY(ChecksDone(window));
    QListWidgetItem* row = window->ui.lst_FileSum->item(0);
    QCOMPARE(window->AttachmentRefusal(0), refusal);
    QCOMPARE(row->toolTip(), tip);
    QCOMPARE(row->foreground().color() == QColor(Qt::red), !refusal.isEmpty());
    QVERIFY(f.client.messages.Texts().isEmpty());
    window->close();
}

// 发送 names every attachment that cannot be sent in one message, the
// damaged ones its checks found included, and converts nothing.
void TestCreateFax::sendListsEveryRefusedAttachment()
{
    ComposeFixture f;
    QPointer<CdlgCreateFax> window = f.Open();
    window->ui.edt_AddressSum->setPlainText(QStringLiteral("<0755123456>;"));
    DropFiles(window, {f.File(QStringLiteral("a.pdf"), QByteArray("%PDF-1.4\ncut")),
                       f.File(QStringLiteral("ok.pdf"), OnePagePdf()),
                       f.File(QStringLiteral("b.png"), ComposeFixture::StartOf("b.png"))});
    QVERIFY(ChecksDone(window));
    window->ui.CtlTbarSendFax->trigger();
    QVERIFY(ComposeFixture::Settled(window));
    QCOMPARE(f.client.messages.Texts(),
             QStringList{QStringLiteral("以下附件不能转换为传真,请移除或更换后再试:\n\n"
                                        "文件“a.pdf”已损坏或不完整,无法打开。\n"
                                        "文件“b.png”已损坏或不完整,无法打开。")});
    QCOMPARE(f.converter.calls, 0);
    QVERIFY(f.Stored().empty());
    f.client.messages.SetNextAnswer(QMessageBox::Discard);
    window->close();
}

// A fax longer than the service sends is refused at 发送 as soon as the
// attachments' checks have counted its pages: nothing is converted or
// stored. A draft may be longer.
void TestCreateFax::longFaxRefusedBeforeConverting_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("draft");
    QTest::addColumn<QString>("refusal"); // empty: converted and stored
    QTest::addColumn<int>("rollRows");    // 0: a PDF of the pages; else one long TIFF page
    const int limit = FaxPageLimit::kMaxPages;
    const QString tooLong = QStringLiteral("此传真超过了%1页,不能发送:此传真共%2页.");
    QTest::newRow("one over") << limit + 1 << false << tooLong.arg(limit).arg(limit + 1) << 0;
    QTest::newRow("at the limit") << limit << false << QString() << 0;
    QTest::newRow("a draft may be longer") << limit + 1 << true << QString() << 0;
    // A page of fax roll is counted as the A4 pages it is cut into.
    QTest::newRow("a roll of 1.55 m: six pages") << 6 << false << QString() << 12000;
    QTest::newRow("a roll of five metres: eighteen pages")
        << 18 << false << tooLong.arg(limit).arg(18) << 40000;
}

void TestCreateFax::longFaxRefusedBeforeConverting()
{
    QFETCH(int, pages);
    QFETCH(bool, draft);
    QFETCH(QString, refusal);
    QFETCH(int, rollRows);
    ComposeFixture f;
    QPointer<CdlgCreateFax> window = f.Open();
    window->ui.edt_AddressSum->setPlainText(QStringLiteral("<0755123456>;"));
    if (rollRows == 0)
        DropFiles(window, {f.File(QStringLiteral("long.pdf"), PdfOfPages(pages))});
    else
    {
        TiffFixture::Page roll = TiffFixture::Fax(204, 196);
        roll.height = rollRows;
        roll.compression = 4; // G4: no fax file to send as it is
        const QString path = f.File(QStringLiteral("roll.tif"), QByteArray("II*"));
        QVERIFY(TiffFixture::Write(path, {roll}));
        DropFiles(window, {path});
    }
    QVERIFY(ChecksDone(window));
    QCOMPARE(window->ui.lst_FileSum->item(0)->toolTip(), QStringLiteral("%1页").arg(pages));
    // Told as the pages are counted, before any store command.
    QCOMPARE(window->LastTip(), pages > FaxPageLimit::kMaxPages
                                    ? QStringLiteral("此传真超过了%1页,不能发送:此传真共%2页.")
                                          .arg(FaxPageLimit::kMaxPages)
                                          .arg(pages)
                                    : QString());
    (draft ? window->ui.CtlTbarSave : window->ui.CtlTbarSendFax)->trigger();
    QVERIFY(ComposeFixture::Settled(window));
    QCOMPARE(f.client.messages.Texts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
    QCOMPARE(f.converter.calls, refusal.isEmpty() ? 1 : 0);
    QCOMPARE(f.Stored().size(), size_t(refusal.isEmpty() ? 1 : 0));
    if (!window.isNull())
    {
        f.client.messages.SetNextAnswer(QMessageBox::Discard);
        window->close();
    }
}

// The pages are counted while the file dialog still has the focus: the
// window becoming active again keeps the tip that tells the count.
void TestCreateFax::pageLimitTipOutlastsTheFileDialog()
{
    ComposeFixture f;
    QPointer<CdlgCreateFax> window = f.Open();
    QWidget dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(&dialog);
    DropFiles(window,
              {f.File(QStringLiteral("long.pdf"), PdfOfPages(FaxPageLimit::kMaxPages + 1))});
    QVERIFY(ChecksDone(window));
    QPointer<CdlgTag> tip = CurrentTagWindow();
    QVERIFY(tip && tip->isVisible());
    QCOMPARE(tip->Text(), window->LastTip());
    QApplication::setActiveWindow(window);
    QTRY_COMPARE(QApplication::activeWindow(), window.data());
    QVERIFY(tip && tip->isVisible());
    f.client.messages.SetNextAnswer(QMessageBox::Discard);
    window->close();
}

// The file dialogs start in the folder last used, else in the documents
// folder, else at home: always a folder that is there, so no name is
// typed in; the attachment filter offers every kind at once.
void TestCreateFax::dialogsStartInTheLastFolder_data()
{
    QTest::addColumn<bool>("documentsThere");
    QTest::newRow("documents folder") << true;
    QTest::newRow("no documents folder") << false;
}

void TestCreateFax::dialogsStartInTheLastFolder()
{
    QFETCH(bool, documentsThere);
    QTemporaryDir home;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QDir(home.path()).mkpath(QStringLiteral("config"));
    const QString documents = home.filePath(QStringLiteral("文档"));
    QFile dirs(home.filePath(QStringLiteral("config/user-dirs.dirs")));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"" + documents.toUtf8() + "\"\n");
    dirs.close();
    if (documentsThere)
        QVERIFY(QDir().mkpath(documents));
    const QString first = documentsThere ? documents : QDir::homePath();

    ComposeFixture f;
    QPointer<CdlgCreateFax> window = f.Open();
    ScriptedFileDialogs dialogs;
    const QString picked = home.filePath(QStringLiteral("传真稿"));
    QVERIFY(QDir().mkpath(picked));
    const QString picture = picked + QStringLiteral("/scan.png");
    QFile file(picture);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(SmallPng()) > 0);
    file.close();
    dialogs.AnswerNext(picture);
    window->ui.btn_AddFile->click();
    window->ui.btn_AddFile->click(); // cancelled
    QVERIFY(QDir(picked).removeRecursively());
    window->ui.btn_AddFile->click(); // cancelled: the last folder is gone
    QCOMPARE(dialogs.Dirs(), (QStringList{first, picked, first}));
    const QString filter = dialogs.Filters().value(0);
    QVERIFY2(filter.startsWith(QStringLiteral("所有支持的文件 (")), qPrintable(filter));
    const QString all = filter.section(QStringLiteral(";;"), 0, 0);
    for (const char* kind : {"*.pdf", "*.docx", "*.png", "*.jpg", "*.tif"})
        QVERIFY2(all.contains(QLatin1String(kind)), kind);
    QCOMPARE(window->ui.lst_FileSum->count(), 1);
    QVERIFY(ChecksDone(window));
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
    f.client.messages.SetNextAnswer(QMessageBox::Discard);
    window->close();
}

// A number file that gives no number is a format error, told in the tip
// over the window, with what is wrong with it.
void TestCreateFax::importOfABadFileTellsWhy_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("why");
    QTest::newRow("no 传真 column")
        << QByteArray("姓名,电话\r\n张三,02012345678\r\n") << "文件第一行没有“传真”列";
    QTest::newRow("titles only") << QByteArray("姓名,传真\r\n") << "文件中没有联系人";
    QTest::newRow("no number in the rows")
        << QByteArray("姓名,传真\r\n张三,abc\r\n李四,xyz\r\n")
        << QStringLiteral("第2行“abc”：") + FaxNumberProblemText(FaxNumberProblem::NotANumber) +
               QStringLiteral("（共2行没有导入）");
}

void TestCreateFax::importOfABadFileTellsWhy()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, why);
    ComposeFixture f;
    QPointer<CdlgCreateFax> window = f.Open();
    ScriptedFileDialogs dialogs;
    dialogs.AnswerNext(f.File(QStringLiteral("numbers.csv"), content));
    window->Ctl_ImportAddress();
    QCOMPARE(window->LastTip(), QStringLiteral("文件格式错误，请重试！\n") + why);
    QVERIFY(CurrentTagWindow() != nullptr && CurrentTagWindow()->isVisible());
    QCOMPARE(CurrentTagWindow()->parentWidget(), window.data());
    QVERIFY(f.client.messages.Texts().isEmpty());
    QCOMPARE(window->ui.edt_AddressSum->toPlainText(), QString());
    f.client.messages.SetNextAnswer(QMessageBox::Discard);
    window->close();
}

QTEST_MAIN(TestCreateFax)
#include "TestCreateFax.moc"
