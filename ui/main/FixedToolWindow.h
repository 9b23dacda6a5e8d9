#pragma once

#include <QWidget>

// The account and settings dialogs are small tool windows of a fixed size
// with only a close button, active when they open.
inline void MakeFixedToolWindow(QWidget* window)
{
    window->setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint | Qt::Tool);
    window->setFixedSize(window->size());
    window->activateWindow();
}
