#pragma once

// Command ids of the image editor. The fax client and the stored stamp menu
// never see them, but the toolbar order and the enable flags are keyed on them.
enum : int
{
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_DIRECT = 57608,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_FILE_MRU_FILE1 = 57616, // and on, one command per entry of the recent-file list
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,

    ID_OBJECT_DELETE = 32772,
    ID_TOOL_32774 = 32774,
    ID_TOOL_POINTER = 32776,
    ID_TOOL_HAND = 32778,
    ID_STAMP_MANAGE = 32779,
    ID_STAMP = 32780,
    ID_TOOL_PEN = 32781,
    ID_TOOL_LINE = 32782,
    ID_TOOL_TEXT = 32783,
    ID_TOOL_32784 = 32784,
    ID_PAGE_PREV = 32785,
    ID_PAGE_NEXT = 32786,
    ID_TOOL_32787 = 32787,
    ID_TOOL_UNDO = 32788,
    ID_TOOL_REDO = 32789,
    ID_TOOL_32790 = 32790,
    ID_TOOL_32791 = 32791,

    // One command per stored stamp in the stamp drop-down; only the first 21
    // have a handler, later ones show disabled.
    ID_STAMP_FIRST = 4000,
    ID_STAMP_LAST_HANDLED = 4020,
};

// The 14 toolbar buttons in order; a button's index is also the index of its
// enable flag in the view.
constexpr int kToolbarCommands[] = {ID_FILE_OPEN,    ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS,
                                    ID_TOOL_UNDO,    ID_TOOL_REDO,  ID_PAGE_PREV, ID_PAGE_NEXT,
                                    ID_TOOL_POINTER, ID_TOOL_HAND,  ID_STAMP,     ID_TOOL_PEN,
                                    ID_TOOL_LINE,    ID_TOOL_TEXT};
constexpr int kToolbarButtonCount = int(sizeof kToolbarCommands / sizeof kToolbarCommands[0]);

// The commands whose enabled state the view decides, from the flag at the
// asking item's own position.
constexpr int kViewEnabledCommands[] = {
    ID_FILE_CLOSE,   ID_FILE_SAVE,  ID_FILE_SAVE_AS, ID_APP_ABOUT, ID_TOOL_32774,
    ID_TOOL_POINTER, ID_TOOL_HAND,  ID_STAMP,        ID_TOOL_PEN,  ID_TOOL_LINE,
    ID_TOOL_TEXT,    ID_TOOL_32784, ID_PAGE_PREV,    ID_PAGE_NEXT, ID_TOOL_32787,
    ID_TOOL_UNDO,    ID_TOOL_REDO,  ID_TOOL_32790,   ID_TOOL_32791};
