/*
 * Maps each fax box to its fixed slot among the stored box counts, and back again, from a single
 * table held in a function-local static.
 */
#include "BoxCountSlots.h"

const std::array<FaxBoxCatalogue::Box, BoxCountSlots::kSlots>& BoxCountSlots::Layout()
{
    using B = FaxBoxCatalogue;
    static const std::array<B::Box, kSlots> kLayout = {
        B::Inbox,     B::Outbox,  B::Drafts, B::None, B::Recycle,  B::Sent,
        B::Succeeded, B::Sending, B::Failed, B::Mass, B::Marketing};
    return kLayout;
}

int BoxCountSlots::SlotOf(FaxBoxCatalogue::Box box)
{
    // None marks the slot never used, so it is refused here rather than being matched to slot 3.
    if (box == FaxBoxCatalogue::None)
        return -1;
    const auto& layout = Layout();
    for (int slot = 0; slot < kSlots; ++slot)
        if (layout[size_t(slot)] == box)
            return slot;
    return -1;
}
