#include "FakeEditorPrompts.h"

#include <QAction>
#include <QMenu>

FakeEditorPrompts::FakeEditorPrompts()
{
    EditorPrompts::SetForTest(this);
    FileDialogs::Instance().SetAnswerer(this);
}

FakeEditorPrompts::~FakeEditorPrompts()
{
    FileDialogs::Instance().SetAnswerer(nullptr);
    EditorPrompts::SetForTest(nullptr);
}

QAction* FakeEditorPrompts::TrackPopup(QMenu* menu, const QPoint&)
{
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions())
    {
        popupTexts << action->text();
        if (action->text() == popupChoice)
            chosen = action;
    }
    return chosen;
}
