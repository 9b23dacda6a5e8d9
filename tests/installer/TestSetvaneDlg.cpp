#include "CInstallThread.h"
#include "CSetvaneApp.h"
#include "CSetvaneDlg.h"
#include "CSetvaneTerminal.h"
#include "FakeInstallPlatform.h"
#include "ForeignOwner.h"
#include "MessageBoxRecorder.h"
#include "TempProgramFolder.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QtTest>
#include <memory>

namespace
{
const int kNoCreepMs = 3600 * 1000;
const QString kSpooler = QStringLiteral("启动打印服务项...");
const QString kInstalling = QStringLiteral("正在安装,请稍等...");
const QString kCopying = QStringLiteral("复制文件...");
const QString kInstalled = QStringLiteral("打印机 eFax 已安装。");

// One installer run against the fake machine in a temporary program folder.
// Whatever a test does, the worker is let go before the dialog waits for it.
struct InstallRun
{
    explicit InstallRun(int creepIntervalMs = kNoCreepMs)
        : dlg(new CSetvaneDlg(platform, folder.Path(), creepIntervalMs)),
          bar(dlg->findChild<QProgressBar*>(QString::number(CSetvaneDlg::IDC_PROGRESS))),
          status(dlg->findChild<QLabel*>(QString::number(CSetvaneDlg::IDC_STATUS))),
          values(bar, &QProgressBar::valueChanged),
          texts(dlg->findChild<CInstallThread*>(), &CInstallThread::sig_StatusText),
          finished(dlg.get(), &QDialog::finished)
    {
    }
    ~InstallRun()
    {
        platform.Release();
        platform.Release();
    }

    QList<int> Values() const
    {
        QList<int> list;
        for (const QList<QVariant>& args : values)
            list << args.at(0).toInt();
        return list;
    }
    QStringList Texts() const
    {
        QStringList list;
        for (const QList<QVariant>& args : texts)
            list << args.at(0).toString();
        return list;
    }
    bool RunToEnd()
    {
        dlg->show();
        return finished.wait(10000) || finished.count() == 1;
    }

    TempProgramFolder folder;
    FakeInstallPlatform platform;
    std::unique_ptr<CSetvaneDlg> dlg;
    QProgressBar* bar;
    QLabel* status;
    QSignalSpy values;
    QSignalSpy texts;
    QSignalSpy finished;
};
} // namespace

class TestSetvaneDlg : public QObject
{
    Q_OBJECT
private slots:
    void install_data();
    void install();
    void copiesWithTheFolderOwnersRights();
    void restoreLibrary_data();
    void restoreLibrary();
    void barCreepsToNextStageOnly_data();
    void barCreepsToNextStageOnly();
    void userCannotCancel();
    void closesHalfASecondAfterTheLastStage();
    void onlyAdministratorInstalls_data();
    void onlyAdministratorInstalls();
    void aFailedStepEndsWithItsMessage();
    void queueOnAnotherDeviceIsLeftAlone();
    void withoutDisplay_data();
    void withoutDisplay();
};

void TestSetvaneDlg::install_data()
{
    QTest::addColumn<bool>("printerInstalled");
    QTest::addColumn<bool>("librariesShipped");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("texts");
    const QStringList fullInstall{"IsPrinterInstalled eFax", "PrinterDevice eFax",
                                  "ReadProductName", "StartSpooler", "InstallPrinter eFax"};
    QTest::newRow("printer missing")
        << false << true << fullInstall << QStringList{kSpooler, kInstalling, kCopying};
    // Nothing the tool or a copy does is read: the run still reaches 100.
    QTest::newRow("printer missing, no maker folder")
        << false << false << fullInstall << QStringList{kSpooler, kInstalling, kCopying};
    QTest::newRow("printer present")
        << true << true << QStringList{"IsPrinterInstalled eFax"} << QStringList{kCopying};
}

void TestSetvaneDlg::install()
{
    QFETCH(bool, printerInstalled);
    QFETCH(bool, librariesShipped);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, texts);
    InstallRun run;
    run.platform.m_bPrinterInstalled = printerInstalled;
    if (librariesShipped)
    {
        QVERIFY(run.folder.WriteFile("Quillmark/libRenderlo.so", "new renderer"));
        QVERIFY(run.folder.WriteFile("Quillmark/libQuillpref.so", "new prefs"));
        QVERIFY(run.folder.WriteFile("libRenderlo.so", "old renderer"));
    }
    QCOMPARE(run.status->text(), QStringLiteral("建议您暂时关闭360安全卫士"));

    QVERIFY(run.RunToEnd());

    QCOMPARE(run.finished.at(0).at(0).toInt(), int(QDialog::Accepted));
    QCOMPARE(run.Values(), (QList<int>{15, 75, 100}));
    QCOMPARE(run.Texts(), texts);
    QCOMPARE(run.status->text(), kInstalled);
    QCOMPARE(run.platform.Calls().join('\n'), calls.join('\n').replace("%1", run.folder.Path()));
    if (librariesShipped)
    {
        QCOMPARE(run.folder.ReadFile("libRenderlo.so"), QByteArray("new renderer"));
        QCOMPARE(run.folder.ReadFile("libQuillpref.so"), QByteArray("new prefs"));
    }
    else
    {
        QVERIFY(!QFile::exists(run.folder.FilePath("libRenderlo.so")));
    }
}

void TestSetvaneDlg::copiesWithTheFolderOwnersRights()
{
    // Run by root in a user's program folder, a link left in place of a
    // library must not make root write where the link points.
    ForeignOwner user;
    if (!user.Find())
        QSKIP("needs root and the user nobody");
    InstallRun run;
    run.platform.m_bPrinterInstalled = true;
    QTemporaryDir system;
    const QString victim = system.filePath("passwd");
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("root:x:0:0");
    file.close();
    QVERIFY(QFile::link(victim, run.folder.FilePath("libRenderlo.so")));
    QVERIFY(run.folder.WriteFile("Quillmark/libRenderlo.so", "evil"));
    QVERIFY(run.folder.WriteFile("Quillmark/libQuillpref.so", "new prefs"));
    QVERIFY(user.TakeOver(run.folder.Path()));

    QVERIFY(run.RunToEnd());

    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("root:x:0:0"));
    QCOMPARE(run.folder.ReadFile("libQuillpref.so"), QByteArray("new prefs"));
    QCOMPARE(QFileInfo(run.folder.FilePath("libQuillpref.so")).ownerId(), user.uid);
    QCOMPARE(run.Values().last(), 100);
}

void TestSetvaneDlg::restoreLibrary_data()
{
    QTest::addColumn<QString>("productName");
    QTest::addColumn<bool>("libraryThere");
    QTest::addColumn<bool>("hasSystemFolder");
    QTest::addColumn<QByteArray>("afterwards");
    QTest::newRow("XP, library missing")
        << "Microsoft Windows XP" << false << true << QByteArray("spare copy");
    QTest::newRow("XP, library there")
        << "Microsoft Windows XP" << true << true << QByteArray("system copy");
    QTest::newRow("Windows 7, library missing")
        << "Windows 7 Ultimate" << false << true << QByteArray();
    QTest::newRow("no product name") << "" << false << true << QByteArray();
    QTest::newRow("XP name, no system folder") << "XP" << false << false << QByteArray();
}

void TestSetvaneDlg::restoreLibrary()
{
    QFETCH(QString, productName);
    QFETCH(bool, libraryThere);
    QFETCH(bool, hasSystemFolder);
    QFETCH(QByteArray, afterwards);
    InstallRun run;
    QTemporaryDir system;
    run.platform.m_strProductName = productName;
    if (hasSystemFolder)
        run.platform.m_strSystemFolder = system.path() + '/';
    QVERIFY(run.folder.WriteFile("Repair/srclient.dll", "spare copy"));
    const QString library = system.filePath("srclient.dll");
    if (libraryThere)
    {
        QFile file(library);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("system copy");
    }

    QVERIFY(run.RunToEnd());

    QFile file(library);
    QCOMPARE(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), afterwards);
}

void TestSetvaneDlg::barCreepsToNextStageOnly_data()
{
    QTest::addColumn<QString>("holdIn");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("stage");
    QTest::newRow("before the spooler stage") << "StartSpooler" << 0 << 15;
    QTest::newRow("while the printer is installed") << "InstallPrinter" << 15 << 75;
}

void TestSetvaneDlg::barCreepsToNextStageOnly()
{
    QFETCH(QString, holdIn);
    QFETCH(int, from);
    QFETCH(int, stage);
    InstallRun run(1);
    run.platform.m_strHoldIn = holdIn;
    run.dlg->show();

    QTRY_COMPARE(run.bar->value(), stage);
    QTest::qWait(100);
    QCOMPARE(run.bar->value(), stage);
    QCOMPARE(run.finished.count(), 0);
    // One step per tick up to the stage; the bar may have crept a little
    // before the previous stage arrived.
    QList<int> creep;
    for (int value = from == 0 ? 1 : from; value <= stage; ++value)
        creep << value;
    const QList<int> values = run.Values();
    const int start = values.indexOf(creep.first());
    QVERIFY(start >= 0);
    QCOMPARE(values.mid(start), creep);
    for (int i = 0; i < start; ++i)
        QVERIFY(values.at(i) < creep.first());

    run.platform.Release();
    QVERIFY(run.finished.wait(10000));
    QCOMPARE(run.Values().last(), 100);
}

void TestSetvaneDlg::userCannotCancel()
{
    InstallRun run;
    run.platform.m_strHoldIn = QStringLiteral("InstallPrinter");
    // A title bar without system menu or buttons.
    QCOMPARE(run.dlg->windowFlags(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    run.dlg->show();
    QTRY_COMPARE(run.bar->value(), 15);

    QTest::keyClick(run.dlg.get(), Qt::Key_Escape);
    QVERIFY(!run.dlg->close());
    QCoreApplication::processEvents();
    QVERIFY(run.dlg->isVisible());
    QCOMPARE(run.finished.count(), 0);

    run.platform.Release();
    QVERIFY(run.finished.wait(10000));
    QCOMPARE(run.finished.at(0).at(0).toInt(), int(QDialog::Accepted));
}

void TestSetvaneDlg::closesHalfASecondAfterTheLastStage()
{
    InstallRun run;
    QElapsedTimer clock;
    qint64 lastStageAt = -1;
    qint64 closedAt = -1;
    connect(run.bar, &QProgressBar::valueChanged,
            [&](int value)
            {
                if (value == 100)
                    lastStageAt = clock.elapsed();
            });
    connect(run.dlg.get(), &QDialog::finished, [&] { closedAt = clock.elapsed(); });
    clock.start();

    QVERIFY(run.RunToEnd());

    QVERIFY(lastStageAt >= 0);
    QVERIFY2(closedAt - lastStageAt >= CSetvaneDlg::kCloseDelayMs,
             qPrintable(QString::number(closedAt - lastStageAt)));
    QCOMPARE(CSetvaneDlg::kCloseDelayMs, 500);
}

void TestSetvaneDlg::onlyAdministratorInstalls_data()
{
    QTest::addColumn<bool>("administrator");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("messages");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("administrator") << true << 0 << 0 << QStringList{"IsPrinterInstalled eFax"};
    QTest::newRow("ordinary user") << false << 1 << 1 << QStringList();
}

void TestSetvaneDlg::onlyAdministratorInstalls()
{
    QFETCH(bool, administrator);
    QFETCH(int, exitCode);
    QFETCH(int, messages);
    QFETCH(QStringList, calls);
    TempProgramFolder folder;
    MessageBoxRecorder recorder;
    FakeInstallPlatform platform;
    platform.m_bAdministrator = administrator;
    platform.m_bPrinterInstalled = true;

    QCOMPARE(CSetvaneApp(platform).InitInstance(), exitCode);

    QCOMPARE(recorder.Texts().size(), messages);
    if (messages)
        QVERIFY(recorder.Texts().at(0).contains(QStringLiteral("管理员权限")));
    QCOMPARE(platform.Calls(), calls);
}

// The install stops at the failed step: no later step runs, the bar never
// reaches the end, and the administrator reads which command failed and why.
void TestSetvaneDlg::aFailedStepEndsWithItsMessage()
{
    const QString error = "/usr/sbin/lpadmin -p eFax -E: 退出码 1 (exit code): lpadmin: Unknown "
                          "printer-op-policy \"authenticated\".";
    MessageBoxRecorder recorder;
    InstallRun run;
    run.platform.m_strInstallError = error;
    QVERIFY(run.folder.WriteFile("Quillmark/libRenderlo.so", "new renderer"));
    QSignalSpy failed(run.dlg.get(), &CSetvaneDlg::sig_InstallFailed);

    QVERIFY(run.RunToEnd());

    QCOMPARE(run.finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    QCOMPARE(recorder.Texts().size(), 1);
    QVERIFY2(recorder.Texts().at(0).contains(error), qPrintable(recorder.Texts().at(0)));
    QVERIFY(recorder.Texts().at(0).contains("eFax"));
    QCOMPARE(failed.count(), 1);
    QVERIFY(run.Values().isEmpty() || run.Values().last() < 100);
    QVERIFY(!QFile::exists(run.folder.FilePath("libRenderlo.so")));
    QCOMPARE(run.platform.Calls().last(), QStringLiteral("InstallPrinter eFax"));
}

// A queue named eFax that prints elsewhere is the administrator's: the
// install stops before touching it and says what to do.
void TestSetvaneDlg::queueOnAnotherDeviceIsLeftAlone()
{
    MessageBoxRecorder recorder;
    InstallRun run;
    run.platform.m_strOtherDevice = QStringLiteral("cups-pdf:/");
    QVERIFY(run.RunToEnd());
    QCOMPARE(run.finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    QCOMPARE(recorder.Texts().size(), 1);
    const QString told = recorder.Texts().at(0);
    QVERIFY2(told.contains(QStringLiteral("打印到 cups-pdf:/")) &&
                 told.contains(QStringLiteral("sudo lpadmin -x eFax")),
             qPrintable(told));
    QCOMPARE(run.platform.Calls(), (QStringList{"IsPrinterInstalled eFax", "PrinterDevice eFax"}));
}

// Without a display the same install runs on the terminal: its steps and
// any failure on standard error, the end on standard output, the same exit
// codes as the window's; a user who is not root is told the command to run.
void TestSetvaneDlg::withoutDisplay_data()
{
    QTest::addColumn<bool>("administrator");
    QTest::addColumn<QString>("otherDevice");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("installed") << true << QString() << 0 << "setvane: 打印机 eFax 已安装。\n"
                               << "setvane: 启动打印服务项...\nsetvane: 正在安装,请稍等...\n"
                                  "setvane: 复制文件...\n";
    QTest::newRow("not root") << false << QString() << 1 << QString()
                              << "setvane: 安装虚拟打印机需要管理员权限。 请以 root 身份运行本程序,"
                                 "例如: sudo setvane\nsetvane: Installing the virtual printer "
                                 "needs administrator rights: run it as root, e.g. sudo setvane\n";
    QTest::newRow("queue on another device")
        << true << "ipp://printer.local/ipp" << 1 << QString()
        << "setvane: 打印机 eFax 已存在，但它打印到 "
           "ipp://printer.local/ipp，不是传真打印机：打印到它"
           "的文档不会到传真客户端。 要改为传真打印机，请先删除它 (sudo lpadmin -x "
           "eFax)，再运行本程序。\n";
}

void TestSetvaneDlg::withoutDisplay()
{
    QFETCH(bool, administrator);
    QFETCH(QString, otherDevice);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    TempProgramFolder folder;
    MessageBoxRecorder recorder;
    FakeInstallPlatform platform;
    platform.m_bAdministrator = administrator;
    platform.m_strOtherDevice = otherDevice;
    QString written;
    QString said;
    QTextStream outStream(&written);
    QTextStream errStream(&said);
    CSetvaneTerminal terminal(platform, folder.Path(), QStringLiteral("setvane"), outStream,
                              errStream);
    QCOMPARE(terminal.Run(), exitCode);
    QCOMPARE(written, out);
    QCOMPARE(said, err);
    QVERIFY(recorder.Texts().isEmpty());
}

QTEST_MAIN(TestSetvaneDlg)
#include "TestSetvaneDlg.moc"
