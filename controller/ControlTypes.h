#pragma once

#include "FaxBoxCatalogue.h"

#include <cstdint>

// The boxes of the main window's box tree, by their catalogue ids: the
// tree's items carry them (Ui_QT_CdlgTessary::kBoxIdRole).
enum CURRENT_SEL_GROUPS
{
    GROUP_NONE = FaxBoxCatalogue::None,
    GROUP_INBOX = FaxBoxCatalogue::Inbox,
    GROUP_DRAFTS = FaxBoxCatalogue::Drafts,
    GROUP_OUTBOX = FaxBoxCatalogue::Outbox,
    GROUP_SENT = FaxBoxCatalogue::Sent,
    GROUP_SENDING = FaxBoxCatalogue::Sending,
    GROUP_SUCCEEDED = FaxBoxCatalogue::Succeeded,
    GROUP_FAILED = FaxBoxCatalogue::Failed,
    GROUP_RECYCLE = FaxBoxCatalogue::Recycle,
    GROUP_MASS = FaxBoxCatalogue::Mass,
    GROUP_MARKETING = FaxBoxCatalogue::Marketing,
};

// The switchable entries of the main toolbar, by position.
enum TOOLBAR_POS
{
    TOOLBAR_SEND = 0,
    TOOLBAR_FORWARD = 1,
    TOOLBAR_CREATE = 2,
    TOOLBAR_PRINT = 3,
    TOOLBAR_DELETE = 4,
    TOOLBAR_STAMP = 5,
    TOOLBAR_ADDRESS = 6,
};

// The commands a fax-list row offers (its 操作 button and its right-click
// menu), as its box allows them; the main window gives each its action.
enum class FaxRowCommand
{
    Forward,
    SaveImageAs,
    OpenFax,
    DownloadOrCreate,
    PauseSend,
    ContinueSend,
    StopSend,
    SendReport,
    Restore,
};

// A fax whose send state is to be asked from the server.
struct StuFaxItem
{
    uint32_t nFaxId = 0;
    int nPoolType = 0;
};
