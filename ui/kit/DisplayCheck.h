#pragma once

#include <QString>

// Whether a window program can show its windows, asked before it makes its
// QApplication: without a display that answers, Qt aborts the program with
// a message of its own. A display counts when the window system Qt will use
// answers a connection: the X server DISPLAY names (as after "ssh -X" when
// nothing answers at the far end), or the Wayland compositor of
// WAYLAND_DISPLAY. A platform chosen in QT_QPA_PLATFORM that needs no
// server (offscreen, minimal, vnc, ...) counts as one.
class DisplayCheck
{
public:
    struct Answer
    {
        bool usable = false;
        // Why not, in Chinese and in English; empty when usable.
        QString reasonZh;
        QString reasonEn;
    };

    // Asks the environment's display; waits at most answerMs for a server
    // that accepts the connection but does not answer.
    static constexpr int kAnswerMs = 10000;
    static Answer Ask(int answerMs = kAnswerMs);

    // "Pictavo 需要图形桌面：… / Pictavo needs a desktop: …", two lines.
    static QString NeedsDesktopText(const QString& program, const Answer& answer);

    // For a program that can do nothing without its windows: true when
    // they can be shown; else it writes NeedsDesktopText to standard error.
    static bool Require(const QString& program);
};
