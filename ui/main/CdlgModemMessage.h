#pragma once

#include "ModemMonitorView.h"

#include <QDialog>

#include <functional>
#include <memory>

class CRingPlayer;

namespace Ui
{
class CdlgModemMessage;
}

// The modem monitor "传真监视器": one time-stamped row per status report of
// the local fax modem, ring reports in yellow with the ring sound, and the
// "立即应答" button that has a ringing call answered at once. One per run,
// created hidden by the controller and kept; GUI thread only.
class CdlgModemMessage : public QDialog, public ModemMonitorView
{
    Q_OBJECT

public:
    // Has a ringing call answered; false when no modem listens.
    using AnswerCall = std::function<bool()>;

    explicit CdlgModemMessage(AnswerCall answerCall, QWidget* parent = nullptr);
    ~CdlgModemMessage() override;

    // Appends a report (its white space simplified); a ring report is
    // highlighted and rings.
    void AddMessage(QString text) override;
    void ShowInFront() override;
    void ShowRinging() override;
    // The current local time as "M-d hh:mm:ss".
    static QString GetTimeText();
    // Replaces the sound player (tests).
    void SetRingPlayer(std::unique_ptr<CRingPlayer> player);

public slots:
    void Ctl_StartRecv();

private:
    AnswerCall m_answerCall;
    std::unique_ptr<Ui::CdlgModemMessage> ui;
    std::unique_ptr<CRingPlayer> m_pRingPlayer;
};
