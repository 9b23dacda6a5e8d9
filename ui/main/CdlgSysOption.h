#pragma once

#include "WorkerThread.h"

#include <QDialog>
#include <QPointer>

class ModemControl;
struct ModemChoices;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class CoverReportPage;

struct Ui_CdlgSysOption
{
    QListWidget* lst_OptionGroup = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QPushButton* btn_Ok = nullptr;
    QPushButton* btn_Cancel = nullptr;
    // general
    QCheckBox* check_AutoRun = nullptr;
    QCheckBox* check_AutoLogin = nullptr;
    QCheckBox* check_ReadPageText = nullptr;
    QLabel* label_4 = nullptr;
    QRadioButton* radio_localConvert = nullptr;
    QRadioButton* radio_serverConvert = nullptr;
    // fax reception
    QLabel* label_3 = nullptr;
    QComboBox* combo_UsbCom = nullptr;
    QPushButton* btn_ModemStart = nullptr;
    QCheckBox* check_ModemSynchro = nullptr;
    QRadioButton* radio_Manual = nullptr;
    QRadioButton* radio_Auto = nullptr;
    QSpinBox* spin_RingNumber = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label_PortRights = nullptr; // shown when a port may not be opened
    // faxes sent through the modem: more tries of a number not reached
    QSpinBox* spin_ModemRedials = nullptr;
    QSpinBox* spin_ModemRedialGap = nullptr; // seconds before each
    QWidget* area_ModemRedial = nullptr;
    // secrecy
    QGroupBox* groupBox_3 = nullptr;
    QRadioButton* radio_Send0 = nullptr;
    QRadioButton* radio_Send1 = nullptr;
    QGroupBox* groupBox_4 = nullptr;
    QRadioButton* radio_Recv[5] = {};
    // cover page and send report
    CoverReportPage* coverReportPage = nullptr;

    void setupUi(QDialog* dialog);

private:
    QWidget* generalPage();
    QWidget* receptionPage();
    QWidget* modemRedialRow(QWidget* parent);
    QWidget* secrecyPage();
    QWidget* voicePage();
};

// The client's settings on three pages: general, fax reception (the local
// modem, also its redials when sending) and secrecy. "确定" writes every
// item, saves "Config.xml", hands the ring count and answer mode to the
// modem receiver and writes or removes the start-with-the-desktop entry.
// The receiver is started and set through the controller's modem part;
// without one (none handed) the dialog leaves it alone.
class CdlgSysOption : public QDialog
{
    Q_OBJECT

public:
    explicit CdlgSysOption(ModemControl* modem = nullptr, QWidget* parent = nullptr);

    int GetSecSend() const;
    void SetSecSend(int value);
    int GetSecRecv() const;
    void SetSecRecv(int value);

    Ui_CdlgSysOption ui;

signals:
    // The modem choice lists what the search of the ports found.
    void modemsListed();
    // 查看 of the modem: the modem monitor is to be shown.
    void modemMonitorAsked();
    // 确定: the settings were saved and are to be applied.
    void settingsSaved();

public slots:
    void Ctl_Ok();
    void Ctl_Cancel();
    void Ctl_itemChanged(QListWidgetItem* item);
    void Ctl_ModemStart();
    void Slot_stateChanged(int state);
    void Slot_modemChanged();

private slots:
    void slot_localConver(bool checked);
    void slot_serverConvert(bool checked);

private:
    void FillModems();
    void ShowModems(const ModemChoices& choices);
    void SelectSavedModem();
    void ShowModemNotice(const QString& text);
    QStringList m_deniedPorts; // present, but the user may not open them
    QPointer<ModemControl> m_pModem;
    void LoadItems();
    void SaveItems();
    void ApplyAutoRun();
    // Server conversion needs an office suite when the server says so.
    static bool ServerConversionBlocked();

    // Asks the ports; last, so it goes first and no answer reaches a
    // dialog being taken apart.
    WorkerThread m_modemSearch{QStringLiteral("ModemSearch")};
};
