#pragma once

// The demo account of the fake fax server, for trying the client by hand:
// login, balance, heartbeat, password change, the received and sent boxes
// with their images, fax states, uploads, fax operations, marketing regions
// and client reports. Everything lives in memory and is gone when the
// program ends, but for the next fax id when KeepIdsIn names its file.
//
// The account starts with three received and two sent faxes whose pages are
// real documents (DemoFaxDocuments). AddShowcase() fills it the way the demo
// program shows it: more faxes, one being sent while the user watches, a
// partly failed one, a marketing send and a new fax arriving now and then.

#include "DemoSendProgress.h"
#include "FakeFaxServer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QSet>
#include <QTimer>

#include <functional>

class FakeFaxDemo : public QObject
{
    Q_OBJECT

public:
    static const char* const kAccount;
    // The password of a server made in a test; tessary-demo-server never
    // takes it: each of its runs has a password of its own (SetPassword).
    static const char* const kPassword;
    static const char* const kOwnNumber; // the demo account's fax number
    // The upgrade description of the showcase: MaxFSend 50 and the
    // conversion parameters a real service sends.
    static const char* const kServiceDescription;

    explicit FakeFaxDemo(FakeFaxServer& server, QObject* parent = nullptr);

    // The digest the client sends for a password: two MD5 passes with the
    // protocol's salts, upper-case hexadecimal.
    static QByteArray PasswordDigest(const QByteArray& password);

    // The account the server takes (lower case), kAccount unless set: a
    // second server stands for another account of the service.
    void SetAccount(const QByteArray& account) { m_account = account; }
    // The password the account takes, kPassword unless set.
    void SetPassword(const QByteArray& password) { m_digest = PasswordDigest(password); }

    // The faxes added from now on (uploads, arrivals) take ids that go on
    // from those an earlier run with the same file handed out, so a client
    // that keeps its faxes never meets one id for two faxes; the faxes
    // added before keep theirs, the same in every run. The count is kept in
    // path (written whole or not at all). False, with the reason, when the
    // file cannot be read or written; ids then start as without it.
    bool KeepIdsIn(const QString& path, QString* error);

    // Set when a reply is worth a line on the console.
    void SetVerbose(bool verbose) { m_verbose = verbose; }

    // The showcase of the demo program (see above); arrivalMs apart a new
    // received fax comes in, 0 for none.
    void AddShowcase(int arrivalMs = 120000);

    // Uploaded faxes go through their states stepMs apart per number
    // (DemoSendProgress); 0, the start value, ends them sent at once.
    void SetSendStepMs(int stepMs) { m_sendStepMs = stepMs; }

    // The faxes still being sent end now, every number as it would end
    // (DemoSendProgress::FinalState); the next list or state query sees it.
    void EndSends();

    // The most numbers one fax may go to, as the upgrade answer tells the
    // client (MaxFSend of its description); 0, the start value, tells
    // nothing and the client keeps its own limit.
    void SetMaxFaxNumbers(int count) { m_maxFaxNumbers = count; }

    // A received fax of one of the documents from caller, timeUp seconds
    // since the epoch (0: now); its id.
    quint32 AddReceived(const QByteArray& caller, const QString& document, quint32 timeUp = 0);

    // count received faxes of one document, from numbered callers, spread
    // over the time before now; they share one image.
    void AddReceivedFaxes(int count, const QString& document = QStringLiteral("notice"));

    // The upgrade description the server hands to the client (the text of
    // "UpdateConfig.cfg"); empty, the start value, offers no upgrade. It
    // takes the place of the limit above.
    void SetUpgradeDescription(const QByteArray& text) { m_upgradeDescription = text; }

    // A sent fax still on its way: one number every stepMs, from now.
    quint32 AddSending(const QString& subject, const QList<QByteArray>& numbers, int stepMs);

    // The fax operations the client asked for (pause 1, continue 2, stop 3,
    // delete 4), one entry per fax, in order of arrival.
    struct Operation
    {
        int opCode = 0;
        quint32 faxId = 0;
    };
    QList<Operation> Operations() const { return m_operations; }
    // What the server does with a client's operation on a fax (pause 1,
    // continue 2, stop 3): recorded, and a sent fax held, let go or ended.
    void Operate(quint32 id, int opCode);
    // The states a list sync would report for a fax now.
    DemoSendState StateOfFax(quint32 id) const;
    // The clock the sends progress by, in ms from any start; the demo's own
    // running clock when none is set.
    void SetElapsedSource(std::function<qint64()> elapsedMs) { m_elapsedMs = std::move(elapsedMs); }

    // A fault: each upload is kept whole, but the answer to its last piece
    // never goes, as from a server that lost the line right after keeping it.
    void HoldUploadAnswers(bool held) { m_holdUploadAnswers = held; }

    // The ids of the faxes that uploads made, oldest first.
    QList<quint32> UploadedIds() const { return m_uploadedIds; }
    // The image, the numbers and the state of a fax; empty for an unknown id.
    QByteArray ImageOf(quint32 id) const { return m_faxes.value(id).image; }
    QList<QByteArray> NumbersOf(quint32 id) const { return m_faxes.value(id).numbers; }

private:
    struct DemoFax
    {
        quint32 id = 0;
        uint8_t pool = 0; // 0 received, 1 sent, 2 marketing
        quint32 changeSeq = 0;
        QByteArray caller;
        QByteArray subject;
        QList<QByteArray> numbers;
        quint32 timeUp = 0;
        quint16 pages = 1;
        QByteArray image;
        // Sent faxes move through their states from startMs, stepMs per
        // number; 0 keeps them finished and sent.
        qint64 startMs = 0;
        qint64 stepMs = 0;
        QList<QByteArray> regions;           // marketing: country, province, city, trade
        quint32 totalNum = 0;                // marketing: people reached
        DemoSendState shownState;            // as the last list sync could see it
        quint8 heldState = FAX_TASK_RUNNING; // or paused or stopped by the user
        qint64 heldAtMs = -1;                // when it was paused or stopped
    };
    qint64 ElapsedMs() const;

    quint32 AddFax(DemoFax fax);
    bool SaveNextId() const;
    static DemoFax Received(const QByteArray& caller, const QString& document, quint32 timeUp);
    DemoFax Sent(const QByteArray& subject, const QList<QByteArray>& numbers,
                 const QString& document, quint32 timeUp) const;
    DemoSendState StateOf(const DemoFax& fax) const;
    void HoldFax(quint32 id, int opCode);
    void AdvanceStates();
    void ArriveFax();
    void ScriptAccount();
    void ScriptBoxes();
    void ScriptUpload();
    void ScriptMarketing();
    void SendFaxInfo(const FakeFaxRequest& request, const DemoFax& fax);
    void SendFaxState(const FakeFaxRequest& request, const DemoFax& fax);
    void SendContent(const FakeFaxRequest& request, const DemoFax& fax);
    QByteArray UpgradeDescription() const;
    void SendUpgradeDescription(const LINE_MSG_Auth_Upgrade_Info& query,
                                const FakeFaxRequest& request);
    void Log(const QString& line) const;

    FakeFaxServer& m_server;
    QByteArray m_digest;
    QByteArray m_account = kAccount;
    quint32 m_balance = 10000; // fen
    quint32 m_seq = 0;         // change sequence of all boxes
    quint32 m_nextId = 1001;
    QString m_idFile; // where the next id is kept across runs; empty: nowhere
    QMap<quint32, DemoFax> m_faxes;
    QSet<quint32> m_moving; // sent faxes whose states still change
    QElapsedTimer m_clock;
    std::function<qint64()> m_elapsedMs;
    QTimer m_stateTimer;
    QTimer m_arrivalTimer;
    int m_arrivals = 0;
    int m_sendStepMs = 0;
    int m_maxFaxNumbers = 0;
    QByteArray m_upload; // content of the fax being uploaded
    QList<QByteArray> m_uploadNumbers;
    QByteArray m_uploadSubject;
    QByteArray m_uploadCaller;
    uint8_t m_uploadPool = 1;
    QList<QByteArray> m_uploadRegions;
    bool m_announcing = false;
    bool m_holdUploadAnswers = false;
    QList<quint32> m_uploadedIds;
    QList<Operation> m_operations;
    bool m_verbose = false;
    QByteArray m_upgradeDescription;
};
