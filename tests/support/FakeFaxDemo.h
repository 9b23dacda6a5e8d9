#pragma once

// The demo account of the fake fax server, for trying the client by hand:
// login, balance, heartbeat, password change, the received and sent boxes
// with their images, fax states, uploads, fax operations, marketing regions
// and client reports. Everything lives in memory and is gone when the
// program ends.

#include "FakeFaxServer.h"

#include <QByteArray>
#include <QList>
#include <QMap>

class FakeFaxDemo : public QObject
{
    Q_OBJECT

public:
    static const char* const kAccount;
    static const char* const kPassword;

    explicit FakeFaxDemo(FakeFaxServer& server, QObject* parent = nullptr);

    // The digest the client sends for a password: two MD5 passes with the
    // protocol's salts, upper-case hexadecimal.
    static QByteArray PasswordDigest(const QByteArray& password);

    // Set when a reply is worth a line on the console.
    void SetVerbose(bool verbose) { m_verbose = verbose; }

private:
    struct DemoFax
    {
        quint32 id = 0;
        uint8_t pool = 0; // 0 received, 1 sent
        quint32 changeSeq = 0;
        QByteArray caller;
        QByteArray subject;
        QList<QByteArray> numbers;
        uint8_t numberState = 2;
        uint8_t stateInd = 1;
        quint32 timeUp = 0;
        quint16 pages = 1;
        QByteArray image;
    };

    void AddFax(DemoFax fax);
    void ScriptAccount();
    void ScriptBoxes();
    void ScriptUpload();
    void ScriptMarketing();
    void SendFaxInfo(const FakeFaxRequest& request, const DemoFax& fax);
    void SendContent(const FakeFaxRequest& request, const DemoFax& fax);
    void Log(const QString& line) const;

    FakeFaxServer& m_server;
    QByteArray m_digest;
    quint32 m_balance = 10000; // fen
    quint32 m_seq = 0;         // change sequence of all boxes
    quint32 m_nextId = 1001;
    QMap<quint32, DemoFax> m_faxes;
    QByteArray m_upload; // content of the fax being uploaded
    QList<QByteArray> m_uploadNumbers;
    QByteArray m_uploadSubject;
    bool m_announcing = false;
    bool m_verbose = false;
};
