#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

// Every window of the client opens in the middle of the desktop:
// x = (desktop width - width) / 2, y = (desktop height - height) / 2.
inline void CentreOnDesktop(QWidget* window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect desktop = screen->geometry();
    window->move((desktop.width() - window->width()) / 2,
                 (desktop.height() - window->height()) / 2);
}
