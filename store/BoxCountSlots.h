#pragma once

#include "FaxBoxCatalogue.h"

#include <array>

// The slots of the box counts the store keeps (CObjFaxInfoDB::BoxCounts), in
// the order the main window has always kept them: inbox, outbox, drafts, a
// slot never used, recycle box, the sent box (each fax of the four boxes
// below it once), succeeded, sending, failed, group sends, marketing sends.
// The store's count query and the controller's counts both go by it.
class BoxCountSlots
{
public:
    static constexpr int kSlots = 11;

    // The box counted in each slot; None for the slot never used.
    static const std::array<FaxBoxCatalogue::Box, kSlots>& Layout();
    // The slot of a box's count; -1 for None or a box without one.
    static int SlotOf(FaxBoxCatalogue::Box box);
};
