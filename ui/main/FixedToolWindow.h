#pragma once

#include <QWidget>

// The account and settings dialogs are small tool windows of a fixed size
// with only a close button.
inline void MakeFixedToolWindow(QWidget* window)
{
    window->setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint | Qt::Tool);
    window->setFixedSize(window->size());
}

// Shows a tool window that is not run modally as the active window, with
// the keyboard: a window manager gives a tool window no focus of its own,
// and activation asked before it is shown is lost.
inline void ShowActive(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}
