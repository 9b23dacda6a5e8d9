// The options dialog: the items it loads and saves, the start with the
// desktop, the modem receiver it starts and stops, the ports it asks
// without holding up the window.

#include "AppDir.h"
#include "ClientFixture.h"

#include "CObjConfig.h"
#include "CObjControl.h"
#include "CObjModemList.h"
#include "CObjModemRecv.h"
#include "CObjModemSend.h"
#include "CdlgSysOption.h"
#include "PageTextControl.h"
#include "PageTextReading.h"
#include "Registry.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

class TestSysOption : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void loadsAndSavesItems_data();
    void pageReadingIsOnUntilTurnedOff();
    void loadsAndSavesItems();
    void autostartEntry();
    void demoLeavesTheAutostartEntryAlone();
    void receptionOffDisablesTheModemControls();
    void modemRedials_data();
    void modemRedials();
    void redialsNeedAModem();
    void startsTheSimulatedModem();
    void offersOnlyAnsweringModems_data();
    void offersOnlyAnsweringModems();
    void portsAreAskedWhileTheWindowRuns_data();
    void portsAreAskedWhileTheWindowRuns();
    void oneDialogAtATime_data();
    void oneDialogAtATime();

private:
    QTemporaryDir m_config;
};

void TestSysOption::init()
{
    // The autostart folder of a home of the test's own.
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
}

namespace
{
// The ports are asked on a worker: the modem choice is filled once they
// have answered.
void WaitForModems(CdlgSysOption& dialog)
{
    QSignalSpy listed(&dialog, &CdlgSysOption::modemsListed);
    QVERIFY(listed.wait(10000));
}
} // namespace

void TestSysOption::loadsAndSavesItems_data()
{
    QTest::addColumn<int>("ringNumber");
    QTest::addColumn<int>("secSend");
    QTest::addColumn<int>("secRecv");
    QTest::addColumn<int>("savedRing");
    QTest::addColumn<int>("savedSend");
    QTest::addColumn<int>("savedRecv");
    QTest::newRow("in range") << 3 << 0 << 2 << 3 << 0 << 2;
    QTest::newRow("ring count above 10") << 12 << 1 << 4 << 10 << 1 << 4;
    QTest::newRow("unknown secrecy values") << 2 << 5 << 7 << 2 << 1 << 4;
}

void TestSysOption::loadsAndSavesItems()
{
    QFETCH(int, ringNumber);
    QFETCH(int, secSend);
    QFETCH(int, secRecv);
    QFETCH(int, savedRing);
    QFETCH(int, savedSend);
    QFETCH(int, savedRecv);
    ClientFixture f(false);
    CObjConfig* config = GetConfig();
    config->SetInt(CONFIG_RING_NUMBER, ringNumber);
    config->SetInt(CONFIG_SEC_SEND, secSend);
    config->SetInt(CONFIG_SEC_RECV, secRecv);
    config->SetInt(CONFIG_CHECK_TIME, 30);
    config->SetString(CONFIG_USB_COM, "gone");
    CdlgSysOption dialog;
    WaitForModems(dialog);
    dialog.ui.btn_Ok->click();
    QCOMPARE(CObjConfig::GetInt(CONFIG_RING_NUMBER, 0), savedRing);
    QCOMPARE(CObjConfig::GetInt(CONFIG_SEC_SEND, -1), savedSend);
    QCOMPARE(CObjConfig::GetInt(CONFIG_SEC_RECV, -1), savedRecv);
    QCOMPARE(CObjConfig::GetInt(CONFIG_CHECK_TIME, 0), 5);
    // A port not present today stays configured, for when it is plugged in.
    QCOMPARE(QString::fromStdString(CObjConfig::GetString(CONFIG_USB_COM, "")),
             QStringLiteral("gone"));
    QVERIFY(dialog.ui.label_PortRights->text().contains(
        QStringLiteral("未找到调制解调器 gone，插入后将自动使用")));

    // What was saved reads back after a reload.
    config->Load();
    QCOMPARE(CObjConfig::GetInt(CONFIG_SEC_RECV, -1), savedRecv);
}

// Reading the pages' text is on in a settings file without the item, and
// turned off it stays off and stops the client's reading.
void TestSysOption::pageReadingIsOnUntilTurnedOff()
{
    ClientFixture f(false);
    QVERIFY(f.control->PageText() != nullptr);
    {
        CdlgSysOption dialog;
        // As the main window wires it.
        QObject::connect(&dialog, &CdlgSysOption::settingsSaved,
                         [&f] { f.control->PageText()->ApplySetting(); });
        QVERIFY(dialog.ui.check_ReadPageText->isChecked());
        dialog.ui.check_ReadPageText->setChecked(false);
        dialog.ui.btn_Ok->click();
    }
    GetConfig()->Load();
    QVERIFY(!CObjConfig::GetBool(CONFIG_READ_PAGE_TEXT, true));
    CdlgSysOption dialog;
    QVERIFY(!dialog.ui.check_ReadPageText->isChecked());
    QVERIFY(!f.control->PageText()->Reading().IsEnabled());
}

namespace
{
// The options dialog with 开机时自动运行 set to on, closed with 确定.
void PressOkWithAutoRun(bool on)
{
    CdlgSysOption dialog;
    dialog.ui.check_AutoRun->setChecked(on);
    dialog.ui.btn_Ok->click();
}
} // namespace

void TestSysOption::autostartEntry()
{
    ClientFixture f(false);
    const QString entry = m_config.path() + QStringLiteral("/autostart/Marovia电子传真.desktop");
    PressOkWithAutoRun(true);
    QVERIFY(QFile::exists(entry));
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.contains(QStringLiteral("-startup")), qPrintable(text));
    QCOMPARE(CObjConfig::GetInt(CONFIG_AUTO_RUN, 0), 1);
    {
        CdlgSysOption dialog;
        QVERIFY(dialog.ui.check_AutoRun->isChecked());
        dialog.ui.check_AutoRun->setChecked(false);
        dialog.ui.btn_Ok->click();
    }
    QVERIFY(!QFile::exists(entry));
    QVERIFY(f.messages.Texts().isEmpty());
}

// The demo (a folder of its own) has no say over the desktop's entry: it is
// the real client's, and pressing 确定 in the demo's options keeps it.
void TestSysOption::demoLeavesTheAutostartEntryAlone()
{
    ClientFixture f(false);
    const QString entry = m_config.path() + QStringLiteral("/autostart/Marovia电子传真.desktop");
    PressOkWithAutoRun(true);
    QVERIFY(QFile::exists(entry));
    QTemporaryDir demo;
    SetUserFolderOverride(QFile::encodeName(demo.path()).toStdString());
    {
        CdlgSysOption dialog;
        QVERIFY(!dialog.ui.check_AutoRun->isEnabled());
        dialog.ui.check_AutoRun->setChecked(false);
        dialog.ui.btn_Ok->click();
    }
    SetUserFolderOverride(std::string());
    QVERIFY(QFile::exists(entry));
}

void TestSysOption::receptionOffDisablesTheModemControls()
{
    ClientFixture f(false);
    CdlgSysOption dialog;
    WaitForModems(dialog);
    dialog.ui.check_ModemSynchro->setChecked(true);
    QVERIFY(dialog.ui.btn_ModemStart->isEnabled());
    dialog.ui.check_ModemSynchro->setChecked(false);
    QVERIFY(!dialog.ui.btn_ModemStart->isEnabled());
    QVERIFY(!dialog.ui.radio_Auto->isEnabled());
    QVERIFY(!dialog.ui.radio_Manual->isEnabled());
    QVERIFY(!dialog.ui.spin_RingNumber->isEnabled());
    QVERIFY(dialog.ui.combo_UsbCom->isEnabled());
}

void TestSysOption::modemRedials_data()
{
    QTest::addColumn<QVariant>("redials"); // as stored; invalid: not in the file
    QTest::addColumn<QVariant>("gap");
    QTest::addColumn<int>("entered"); // typed into the count; -1: left alone
    QTest::addColumn<int>("savedRedials");
    QTest::addColumn<int>("savedGap");
    QTest::newRow("not in the file: the defaults the sender uses")
        << QVariant() << QVariant() << -1 << CObjModemSend::kDefaultRedials
        << CObjModemSend::kDefaultRedialGapSeconds;
    QTest::newRow("in range") << QVariant(3) << QVariant(120) << -1 << 3 << 120;
    QTest::newRow("above the limits") << QVariant(12) << QVariant(900) << -1 << 9 << 600;
    QTest::newRow("below the limits") << QVariant(-1) << QVariant(0) << -1 << 0 << 10;
    QTest::newRow("changed in the dialog") << QVariant(3) << QVariant(120) << 0 << 0 << 120;
}

// The redials of faxes sent through the modem: loaded within their limits,
// saved with 确定, read back by the next dialog.
void TestSysOption::modemRedials()
{
    QFETCH(QVariant, redials);
    QFETCH(QVariant, gap);
    QFETCH(int, entered);
    QFETCH(int, savedRedials);
    QFETCH(int, savedGap);
    ClientFixture f(false);
    CObjConfig* config = GetConfig();
    if (redials.isValid())
        config->SetInt(CONFIG_MODEM_REDIALS, redials.toInt());
    if (gap.isValid())
        config->SetInt(CONFIG_MODEM_REDIAL_GAP, gap.toInt());
    config->SetString(CONFIG_USB_COM, "gone");
    {
        CdlgSysOption dialog;
        QVERIFY(dialog.ui.spin_ModemRedials->isEnabledTo(&dialog));
        if (entered >= 0)
            dialog.ui.spin_ModemRedials->setValue(entered);
        dialog.ui.btn_Ok->click();
    }
    config->Load();
    QCOMPARE(CObjConfig::GetInt(CONFIG_MODEM_REDIALS, -100), savedRedials);
    QCOMPARE(CObjConfig::GetInt(CONFIG_MODEM_REDIAL_GAP, -100), savedGap);
    CdlgSysOption again;
    QCOMPARE(again.ui.spin_ModemRedials->value(), savedRedials);
    QCOMPARE(again.ui.spin_ModemRedialGap->value(), savedGap);
}

// Without a modem the redials are greyed out; choosing one brings them back.
void TestSysOption::redialsNeedAModem()
{
    ClientFixture f(false);
    // No port of this machine's (a serial console, another test's modem) is
    // looked at: no modem is found.
    QTemporaryDir devices;
    qputenv("LINETALK_DEVICE_DIR", devices.path().toUtf8());
    GetConfig()->SetString(CONFIG_USB_COM, "");
    CdlgSysOption dialog;
    WaitForModems(dialog);
    qunsetenv("LINETALK_DEVICE_DIR");
    QComboBox* modems = dialog.ui.combo_UsbCom;
    QVERIFY(modems->currentData().toString().isEmpty());
    QVERIFY(!dialog.ui.spin_ModemRedials->isEnabledTo(&dialog));
    QVERIFY(!dialog.ui.spin_ModemRedialGap->isEnabledTo(&dialog));
    modems->setCurrentIndex(modems->findData(QString::fromLatin1(CObjModemList::kSimulatedPort)));
    QVERIFY(dialog.ui.spin_ModemRedials->isEnabledTo(&dialog));
    QVERIFY(dialog.ui.spin_ModemRedialGap->isEnabledTo(&dialog));
    modems->setCurrentIndex(0);
    QVERIFY(!dialog.ui.spin_ModemRedials->isEnabledTo(&dialog));
}

void TestSysOption::startsTheSimulatedModem()
{
    ClientFixture f(false);
    CdlgSysOption dialog(f.control->Modem());
    WaitForModems(dialog);
    const int simulated =
        dialog.ui.combo_UsbCom->findData(QString::fromLatin1(CObjModemList::kSimulatedPort));
    QVERIFY(simulated >= 0);
    dialog.ui.combo_UsbCom->setCurrentIndex(simulated);
    dialog.ui.check_ModemSynchro->setChecked(true);
    dialog.ui.spin_RingNumber->setValue(4);
    dialog.ui.btn_ModemStart->click();
    CObjModemRecv* receiver = CObjModemRecv::Instance(*f.hub);
    QCOMPARE(receiver->GetRingNumber(), 4);
    QTRY_VERIFY(receiver->IsRunning());
    // OK with reception off stops it again.
    dialog.ui.check_ModemSynchro->setChecked(false);
    dialog.ui.btn_Ok->click();
    QTRY_VERIFY(!receiver->IsRunning());
    CObjModemRecv::FreeInstance();
}

void TestSysOption::offersOnlyAnsweringModems_data()
{
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("answering"); // the extra port a modem answers on, if any
    QTest::addColumn<bool>("denied");       // the extra port may not be opened
    QTest::addColumn<QString>("selected");  // the port preselected
    QTest::addColumn<QString>("firstText");
    QTest::newRow("saved port answers") << QByteArray("ttyUSB7") << "ttyUSB7" << false << "ttyUSB7"
                                        << "Emulated V.34 - Class 1 (ttyUSB7)";
    QTest::newRow("saved port not there, another answers: the saved one kept")
        << QByteArray("ttyS0") << "ttyUSB7" << false << "ttyS0"
        << "Emulated V.34 - Class 1 (ttyUSB7)";
    QTest::newRow("no modem answers: the saved one kept")
        << QByteArray("ttyS0") << "" << false << "ttyS0"
        << "没有发现调制解调器, 请选择设备";
    QTest::newRow("nothing saved, no modem answers: none preselected")
        << QByteArray() << "" << false << ""
        << "没有发现调制解调器, 请选择设备";
    QTest::newRow("no rights: the dialout hint") << QByteArray("ttyUSB7") << "" << true << ""
                                                 << "没有发现调制解调器, 请选择设备";
}

// Only ports where a modem answers are offered; a port that does not answer
// is never preselected; a port the user may not open names the dialout group.
void TestSysOption::offersOnlyAnsweringModems()
{
    QFETCH(QByteArray, saved);
    QFETCH(QString, answering);
    QFETCH(bool, denied);
    QFETCH(QString, selected);
    QFETCH(QString, firstText);
    ClientFixture f(false);
    QTemporaryDir devices;
    qputenv("LINETALK_DEVICE_DIR", devices.path().toUtf8());
    qputenv("LINETALK_EXTRA_PORTS", "ttyUSB7");
    CObjModemList::SetProbe(
        [&](const std::string& path)
        {
            LinetalkModemProbe::Result modem;
            const bool extra = QString::fromStdString(path).endsWith(QStringLiteral("/ttyUSB7"));
            modem.status = extra && denied ? LinetalkSerialPort::Status::Denied
                                           : LinetalkSerialPort::Status::Ok;
            modem.answered = extra && !answering.isEmpty();
            modem.classOne = modem.answered;
            modem.identity = "Emulated V.34";
            return modem;
        });
    GetConfig()->SetString(CONFIG_USB_COM, saved.toStdString());
    {
        CdlgSysOption dialog;
        WaitForModems(dialog);
        QCOMPARE(dialog.ui.combo_UsbCom->currentData().toString(), selected);
        QCOMPARE(dialog.ui.combo_UsbCom->itemText(0), firstText);
        QCOMPARE(dialog.ui.combo_UsbCom->findData(QStringLiteral("ttyS0")) >= 0,
                 selected == QStringLiteral("ttyS0"));
        QVERIFY(dialog.ui.combo_UsbCom->findData(
                    QString::fromLatin1(CObjModemList::kSimulatedPort)) > 0);
        QCOMPARE(!dialog.ui.label_PortRights->isHidden(),
                 denied || selected == QStringLiteral("ttyS0"));
        if (denied)
            QVERIFY(dialog.ui.label_PortRights->text().contains(QStringLiteral("ttyUSB7")) &&
                    dialog.ui.label_PortRights->text().contains(QStringLiteral("dialout")));
        if (selected.isEmpty())
        {
            dialog.ui.check_ModemSynchro->setChecked(true);
            dialog.ui.btn_ModemStart->click();
            QCOMPARE(f.messages.Texts(), QStringList({QStringLiteral("请先选择一个设备.")}));
        }
    }
    CObjModemList::SetProbe({});
    qunsetenv("LINETALK_EXTRA_PORTS");
    qunsetenv("LINETALK_DEVICE_DIR");
}

void TestSysOption::portsAreAskedWhileTheWindowRuns_data()
{
    QTest::addColumn<int>("answerMs"); // -1: the port never answers
    QTest::addColumn<bool>("listed");
    QTest::newRow("slow modem") << 1500 << true;
    QTest::newRow("port that hangs") << -1 << false;
}

// A port slow to answer keeps the window's loop running and the saved port
// chosen meanwhile; one that never answers is left out within a bound.
void TestSysOption::portsAreAskedWhileTheWindowRuns()
{
    QFETCH(int, answerMs);
    QFETCH(bool, listed);
    ClientFixture f(false);
    QTemporaryDir devices;
    qputenv("LINETALK_DEVICE_DIR", devices.path().toUtf8());
    qputenv("LINETALK_EXTRA_PORTS", "ttyUSB7");
    // Shared with the probe, which may outlive the test when it hangs.
    auto release = std::make_shared<std::atomic<bool>>(false);
    CObjModemList::SetProbe(
        [answerMs, release](const std::string&)
        {
            const auto start = std::chrono::steady_clock::now();
            while (!*release && (answerMs < 0 || std::chrono::steady_clock::now() - start <
                                                     std::chrono::milliseconds(answerMs)))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            LinetalkModemProbe::Result modem;
            modem.status = LinetalkSerialPort::Status::Ok;
            modem.answered = true;
            modem.classOne = true;
            modem.identity = "Slow V.34";
            return modem;
        });
    GetConfig()->SetString(CONFIG_USB_COM, "ttyUSB7");
    int ticks = 0;
    QTimer loop;
    connect(&loop, &QTimer::timeout, [&ticks] { ++ticks; });
    loop.start(20);
    {
        // Not filled while being made: the ports answer later.
        CdlgSysOption dialog;
        QVERIFY(!dialog.ui.combo_UsbCom->isEnabled());
        QCOMPARE(dialog.ui.combo_UsbCom->count(), 1);
        QCOMPARE(dialog.ui.combo_UsbCom->currentData().toString(), QStringLiteral("ttyUSB7"));
        WaitForModems(dialog);
        // The loop ran through the search (ticks at 20 ms over a second or
        // more; a loop held by the search would tick once, after it). A
        // loaded machine may drop ticks, so a few prove it ran.
        QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
        QVERIFY(dialog.ui.combo_UsbCom->isEnabled());
        QCOMPARE(dialog.ui.combo_UsbCom->currentData().toString(), QStringLiteral("ttyUSB7"));
        QCOMPARE(dialog.ui.combo_UsbCom->currentText().contains(QStringLiteral("Slow V.34")),
                 listed);
        QCOMPARE(dialog.ui.combo_UsbCom->currentText().contains(QStringLiteral("未找到")), !listed);
    }
    *release = true;
    CObjModemList::SetProbe({});
    qunsetenv("LINETALK_EXTRA_PORTS");
    qunsetenv("LINETALK_DEVICE_DIR");
}

namespace
{
QList<CdlgSysOption*> OptionDialogs()
{
    QList<CdlgSysOption*> shown;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<CdlgSysOption*>(window); dialog && dialog->isVisible())
            shown << dialog;
    return shown;
}
} // namespace

// The options are asked for again while their dialog is open (the tray menu
// still answers then), after the user went to another window or minimised
// the dialog: the one dialog comes forward, no second one opens; once it is
// closed the next request opens one again.
void TestSysOption::oneDialogAtATime_data()
{
    QTest::addColumn<QString>("first"); // tray or menu: where the user opened it
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("menu, then the tray") << "menu"
                                         << "";
    QTest::newRow("tray, then the tray") << "tray"
                                         << "";
    QTest::newRow("menu, the main window activated, then the tray") << "menu"
                                                                    << "activate";
    QTest::newRow("tray, the dialog minimised, then the tray") << "tray"
                                                               << "minimise";
}

void TestSysOption::oneDialogAtATime()
{
    QFETCH(QString, first);
    QFETCH(QString, meanwhile);
    ClientFixture f(false);
    f.window->InitTrayIcon();
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QAction* menu = f.window->ui.CtlMenuOptionSeting;
    QAction* tray = f.window->ui.OptionAction;

    QStringList seen;
    QTimer::singleShot(0,
                       [&]
                       {
                           const QList<CdlgSysOption*> open = OptionDialogs();
                           seen << QStringLiteral("%1 dialogs at first").arg(open.size());
                           if (open.size() != 1)
                               return;
                           CdlgSysOption* dialog = open.first();
                           if (meanwhile == QLatin1String("activate"))
                               QApplication::setActiveWindow(f.window.get());
                           else if (meanwhile == QLatin1String("minimise"))
                               dialog->showMinimized();
                           tray->trigger();
                           const bool inFront = QTest::qWaitFor(
                               [dialog] {
                                   return QApplication::activeWindow() == dialog &&
                                          !dialog->isMinimized();
                               },
                               10000);
                           seen << QStringLiteral("%1 dialogs").arg(OptionDialogs().size());
                           if (inFront)
                               seen << QStringLiteral("in front");
                           QTest::mouseClick(dialog->ui.btn_Cancel, Qt::LeftButton);
                       });
    (first == QLatin1String("tray") ? tray : menu)->trigger();
    QCOMPARE(seen, QStringList({"1 dialogs at first", "1 dialogs", "in front"}));
    QVERIFY(!CdlgTessary::IsOptionsOpen());

    // Closed: the next request opens it again.
    bool opened = false;
    QTimer::singleShot(0,
                       [&]
                       {
                           opened = OptionDialogs().size() == 1;
                           for (CdlgSysOption* dialog : OptionDialogs())
                               QTest::mouseClick(dialog->ui.btn_Cancel, Qt::LeftButton);
                       });
    menu->trigger();
    QVERIFY(opened);
}

QTEST_MAIN(TestSysOption)
#include "TestSysOption.moc"
