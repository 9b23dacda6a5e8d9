#pragma once

#include <QObject>

// While it lives, the client's windows stay painted and their timers, sockets
// and other events go on, but they take no input from the user: mouse,
// keyboard, wheel, touch and drops are dropped, not kept for later. A modal
// box opened meanwhile takes its input as usual. What a forced upgrade holds
// the client with while its downloader runs, without an event loop of its
// own on the window's thread.
class UserInputHold : public QObject
{
    Q_OBJECT

public:
    UserInputHold();
    ~UserInputHold() override;

    static bool IsUserInput(const QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
