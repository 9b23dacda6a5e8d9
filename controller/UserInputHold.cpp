/*
 * Holds back user input for as long as the object lives, by installing itself as an event filter
 * on the whole application. The constructor installs the filter and the destructor removes it. For
 * each event, eventFilter asks IsUserInput whether it is mouse, key, wheel, touch, tablet,
 * context-menu or drag input, and drops it unless a modal window is open.
 */
#include "UserInputHold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

UserInputHold::UserInputHold()
{
    // A QCoreApplication must already exist: instance() is used without a null check.
    QCoreApplication::instance()->installEventFilter(this);
}

UserInputHold::~UserInputHold()
{
    // When the hold outlives the application object, there is no filter list left to leave, so
    // removal is skipped.
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeEventFilter(this);
}

bool UserInputHold::IsUserInput(const QEvent* event)
{
    switch (event->type())
    {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

bool UserInputHold::eventFilter(QObject* watched, QEvent* event)
{
    // A modal box is answered as always; the windows under it take nothing
    // meanwhile anyway.
    if (IsUserInput(event) && QGuiApplication::modalWindow() == nullptr)
        return true;
    // The base filter lets the event go on to its target.
    return QObject::eventFilter(watched, event);
}
