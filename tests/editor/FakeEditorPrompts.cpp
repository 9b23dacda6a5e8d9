/*
 * Installs itself as the editor's prompts for as long as it lives, and picks pop-up items by text.
 */
#include "FakeEditorPrompts.h"

#include <QAction>
#include <QMenu>

FakeEditorPrompts::FakeEditorPrompts()
{
    EditorPrompts::SetForTest(this);
}

FakeEditorPrompts::~FakeEditorPrompts()
{
    EditorPrompts::SetForTest(nullptr);
}

QAction* FakeEditorPrompts::TrackPopup(QMenu* menu, const QPoint&)
{
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions())
    {
        popupTexts << action->text();
        // With several items of that text the last one wins; with none the menu returns nullptr.
        if (action->text() == popupChoice)
            chosen = action;
    }
    return chosen;
}
