#pragma once

#include <QString>

#include <functional>

class QObject;

// The login dialog as the session drives it: the window lives above the
// controller. Made by the windows' opener, owned by the session.
class LoginView
{
public:
    virtual ~LoginView() = default;

    // What the dialog asks of the session, for as long as receiver lives:
    // a login (登录 pressed, or the saved account's own), and word that the
    // dialog is on the screen (once, after its first paint).
    virtual void Wire(QObject& receiver, std::function<void()> loginAsked,
                      std::function<void()> painted) = 0;
    // Shown modal until it ends; its result (2: logged in), and hidden.
    virtual int Run() = 0;
    // Ends a running dialog with the result.
    virtual void End(int result) = 0;
    // Deleted once the event being delivered is done with it.
    virtual void DeleteLater() = 0;

    virtual void SetTitle(const QString& title) = 0;
    // The fields and the button, while a login is under way or not.
    virtual void SetFieldsEnabled(bool enabled) = 0;
    // The account as typed or picked, and the password field.
    virtual QString Account() const = 0;
    virtual QString Password() const = 0;
    // The fields show the account and the password (as the login sends them).
    virtual void ShowCredentials(const QString& account, const QString& password) = 0;
    // The password field holds the digest saved for the account.
    virtual bool HoldsSavedDigest() const = 0;
    virtual bool SavesPassword() const = 0;
    virtual bool LogsInAutomatically() const = 0;
};
