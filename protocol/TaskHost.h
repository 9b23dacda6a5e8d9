#pragma once

#include <cstdint>
#include <string>

class CInterfaceTask;
class CObjAddressBookDB;
class CObjConfig;
class CObjCurrentUser;
class CObjFaxInfoDB;
class CobjCallRef;
class CXEvent;

// What a server task gets of the hub that runs it: its place in the queue,
// the connection, the events the client hears, and the logged-in user with
// the settings and stores. The task pool hands it to every task it takes,
// before the task's first call; it outlives the tasks. GUI thread only.
class ITaskHost
{
public:
    virtual ~ITaskHost() = default;

    // ---- the queue
    // Ends the task through the task pool: announces it and deletes it.
    virtual bool EndTask(CInterfaceTask* task) = 0;
    // Ends every queued task of the type, the asking one among them, with
    // one announcement.
    virtual bool EndTasksByType(int type) = 0;

    // ---- the connection
    virtual CobjCallRef* GetCallRefPool() = 0;
    // Sends one frame or a run of whole frames in one write; false when the
    // connection refused them (busy with earlier frames, or closed).
    virtual bool SendData(const uint8_t* frames, int length) = 0;
    virtual bool IsSocketIdle() const = 0;
    // Bytes a run of frames may take now; 0 when none.
    virtual int64_t SocketRoom() const = 0;

    // ---- what the client hears
    // One synchronous delivery to every observer.
    virtual void Notify(CXEvent* event) = 0;
    // A tip for the user (XShowTipEvent); the text in GBK.
    virtual void ShowTip(const std::string& text, char level) = 0;

    // ---- the user
    virtual CObjCurrentUser* GetCurrentUser() = 0;
    // The user's folder; empty (and logged) while there is none.
    virtual std::string GetUserDir() = 0;
    virtual CObjConfig* GetConfig() = 0;
    // The user's stores; null before login.
    virtual CObjFaxInfoDB* GetFaxInfoDB() const = 0;
    virtual CObjAddressBookDB* GetAddressBookDB() const = 0;
    // True unless the created fax's record exists and its image was made
    // from its attachments as they are now.
    virtual bool IsAttachmentsChanged(int faxId) = 0;
    // The created fax's image was converted anew with pages: its record
    // keeps the pages, the size and the attachments' stamp.
    virtual bool KeepConvertedImage(int faxId, int pages) = 0;
    // The report queued under the id reached the server.
    virtual void DeleteFeedback(int id) = 0;
};
