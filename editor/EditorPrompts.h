#pragma once

#include <QPoint>
#include <QString>

class QAction;
class QMenu;
class QWidget;

// The modal questions the editor puts to the user besides file choices (those
// go through FileDialogs): the stamp password and the object menu. Production shows the real
// dialogs; a test puts its own answers in place (installed while it lives).
class IEditorPrompts
{
public:
    virtual ~IEditorPrompts() = default;
    // False when the user cancels; otherwise the typed text.
    virtual bool StampPassword(QWidget* parent, QString* typed) = 0;
    // The chosen item of a pop-up menu, or null.
    virtual QAction* TrackPopup(QMenu* menu, const QPoint& globalPos) = 0;
};

class EditorPrompts
{
public:
    static IEditorPrompts& Instance();
    // Null restores the real dialogs.
    static void SetForTest(IEditorPrompts* prompts);
};
