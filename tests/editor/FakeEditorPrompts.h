#pragma once

#include "EditorPrompts.h"

#include <QStringList>

// Answers the editor's questions with what the test set beforehand, and
// keeps what was asked. Installed while it lives.
class FakeEditorPrompts : public IEditorPrompts
{
public:
    FakeEditorPrompts();
    ~FakeEditorPrompts() override;

    bool StampPassword(QWidget*, QString* typed) override
    {
        ++passwordPrompts;
        *typed = password;
        return !cancelPassword;
    }
    QAction* TrackPopup(QMenu* menu, const QPoint&) override;

    QString password;
    bool cancelPassword = false;
    int passwordPrompts = 0;
    // Texts of the pop-up menus shown; the item with this text is chosen.
    QStringList popupTexts;
    QString popupChoice;
};
