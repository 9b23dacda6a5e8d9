// Shows the options dialog at its fax-reception page, the device list open,
// with spandsp's emulated Class 1 modem on a pseudo-terminal offered as
// ttyUSB0 (the redials of modem faxes under it), for looking at it under
// the screenshot tool:
//   shot out.png -- ModemOptionsShot [missing|none]

#include "ClientFixture.h"

#include "CObjConfig.h"
#include "CdlgSysOption.h"
#include "EmulatedModem.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // "none": no modem anywhere, nothing saved; the modem's fields are greyed out.
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    EmulatedModem modem;
    QTemporaryDir devices;
    if (mode != "none" &&
        (!modem.IsOpen() ||
         !QFile::link(QString::fromStdString(modem.SlavePath()), devices.filePath("ttyUSB0"))))
        return 1;
    qputenv("LINETALK_DEVICE_DIR", devices.path().toUtf8());
    qputenv("LINETALK_EXTRA_PORTS", "ttyUSB0");
    ClientFixture f(false);
    GetConfig()->SetInt(CONFIG_RECV_MODEM_FAX, 1);
    // "missing": the saved modem is not plugged in; the dialog says so.
    const bool missing = mode == "missing";
    if (missing)
        GetConfig()->SetString(CONFIG_USB_COM, "ttyUSB3");
    CdlgSysOption options;
    options.ui.lst_OptionGroup->setCurrentRow(1);
    options.ui.stackedWidget->setCurrentIndex(1);
    options.show();
    if (mode.isEmpty())
        QObject::connect(&options, &CdlgSysOption::modemsListed, &options,
                         [&options] { options.ui.combo_UsbCom->showPopup(); });
    return app.exec();
}
