#pragma once

#include "EditorPrompts.h"
#include "FileDialogs.h"

#include <QStringList>

// Answers the editor's questions and file dialogs with what the test set
// beforehand, and keeps what was asked. Installed while it lives.
class FakeEditorPrompts : public IEditorPrompts, public IFileDialogAnswerer
{
public:
    FakeEditorPrompts();
    ~FakeEditorPrompts() override;

    QString OpenFileName(const QString&, const QString&, const QString&) override
    {
        return openName;
    }
    QString SaveFileName(const QString&, const QString&, const QString&) override
    {
        return saveName;
    }
    bool StampPassword(QWidget*, QString* typed) override
    {
        ++passwordPrompts;
        *typed = password;
        return !cancelPassword;
    }
    QAction* TrackPopup(QMenu* menu, const QPoint&) override;

    QString openName;
    QString saveName;
    QString password;
    bool cancelPassword = false;
    int passwordPrompts = 0;
    // Texts of the pop-up menus shown; the item with this text is chosen.
    QStringList popupTexts;
    QString popupChoice;
};
