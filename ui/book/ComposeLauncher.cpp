/*
 * Keeps two replaceable hooks, an opener and a warm-up, each a function-local static created on
 * first use. OpenComposeWindow calls the opener when one is set and otherwise builds the real
 * compose window.
 */
#include "ComposeLauncher.h"

#include "CdlgCreateFax.h"
#include "STU_dlgCreateData.h"

namespace
{
ComposeOpener& Opener()
{
    static ComposeOpener opener;
    return opener;
}

ComposeWarmUp& WarmUp()
{
    static ComposeWarmUp warmUp;
    return warmUp;
}
} // namespace

void SetComposeWarmUp(ComposeWarmUp warmUp)
{
    WarmUp() = std::move(warmUp);
}

void WarmUpForCompose()
{
    if (WarmUp())
        WarmUp()();
}

void SetComposeOpener(ComposeOpener opener)
{
    Opener() = std::move(opener);
}

void OpenComposeWindow(const STU_dlgCreateData& data, CObjControl* control)
{
    // A set opener takes over entirely: the control is not handed to it.
    if (Opener())
    {
        Opener()(data);
        return;
    }
    // No parent: the window deletes itself when closed and outlives its opener.
    auto* window = new CdlgCreateFax(nullptr, &data);
    window->SetControl(control);
    window->show();
}
