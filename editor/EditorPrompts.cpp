/*
 * Routes the editor's prompts through g_current, which points at RealPrompts unless SetForTest
 * installs another implementation. RealPrompts runs the password dialog modally and uses
 * QMenu::exec for pop-ups. The caller of SetForTest keeps ownership of what it installs.
 */
#include "EditorPrompts.h"

#include "CXstampPass.h"

#include <QMenu>

namespace
{
class RealPrompts : public IEditorPrompts
{
public:
    bool StampPassword(QWidget* parent, QString* typed) override
    {
        CXstampPass dialog(parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        *typed = dialog.GetPassword();
        return true;
    }
    QAction* TrackPopup(QMenu* menu, const QPoint& globalPos) override
    {
        return menu->exec(globalPos);
    }
};

RealPrompts g_real;
IEditorPrompts* g_current = &g_real;
} // namespace

IEditorPrompts& EditorPrompts::Instance()
{
    return *g_current;
}

void EditorPrompts::SetForTest(IEditorPrompts* prompts)
{
    g_current = prompts ? prompts : &g_real;
}
