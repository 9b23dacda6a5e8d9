#pragma once

#include "CInterfaceObserver.h"
#include "FaxComposer.h"
#include "InstanceChannel.h"
#include "SendHandOvers.h"

#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>

class CObjControl;
class CObjMain;

// The faxes handed to the running client from the command line
// (Tessary --send): each is checked and stored by a composer of its own
// (FaxComposer), exactly as the compose window's 发送 does, with what it
// tells kept as texts for the sender; then uploaded like any other. No
// window is made. The sender asks for
// the outcome, and for each number's state, by the request's ticket, which
// follows its own fax (SendHandOvers) however many requests run at once.
//
// Requests over the channel:
//   send to=NUMBER... subject=TEXT [line=modem] file=PATH...   -> ticket
//     (line=modem: through the local fax modem, as the compose window's
//     line choice)
//   send-status TICKET                            -> JSON: stage (storing,
//                                                    converting, queued,
//                                                    refused), exit code,
//                                                    messages, numbers
// and a fax image the command line does not find on this machine:
//   fetch LISTID   -> 0 and the image's path once it is here; 1 while it is
//                     being downloaded (the first ask starts the download)
class CommandLineSends : public QObject, public CInterfaceObserver
{
    Q_OBJECT

public:
    // What a stored request's exit code means; the same numbers the
    // command line exits with.
    enum ExitCode
    {
        kSent = 0,
        kSomeFailed = 1,
        kUsage = 2,
        kAttachmentRefused = 4,
    };

    // The controller stores the faxes and fetches their images; the hub's
    // events and fax-box store tell how they fare.
    CommandLineSends(CObjMain& hub, CObjControl& control, QObject* parent = nullptr);
    ~CommandLineSends() override;

    ChannelReply Take(const QStringList& arguments);
    ChannelReply Status(const QStringList& arguments) const;
    ChannelReply Fetch(const QStringList& arguments);

    void UpdateObserver(CXEvent* event) override;

private:
    enum class Stage
    {
        Storing,    // checks waiting to run
        Refused,    // nothing stored: exitCode and messages say why
        Queued,     // stored and its uploads queued
        Converting, // taken: the documents are being converted
    };

    struct Request
    {
        QStringList numbers;
        QString subject;
        QStringList files;
        bool modem = false;
        Stage stage = Stage::Storing;
        int exitCode = kSent;
        QStringList messages;
        QList<uint> createdIds;
        QMap<uint, QStringList> calledOf; // created id -> its numbers, as stored
    };

    void Store(int ticket);
    void Stored(int ticket, const FaxComposer::StoreResult& result);
    void Refuse(int ticket, const QStringList& messages, int exitCode);
    QJsonArray NumberStates(int ticket, const Request& request, bool* final) const;

    CObjMain& m_hub;
    CObjControl& m_control;
    QMap<int, Request> m_requests;
    SendHandOvers m_handOvers;
    int m_nNextTicket = 1;
    QList<uint> m_downloading;
};
