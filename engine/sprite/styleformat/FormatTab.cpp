/*
 * "tabs" replaces the label's tab stops, and "tab" moves the pen x to the next stop or to a
 * numbered one.
 */
#include "engine/core/StringHelpers.h"
#include "engine/sprite/LabelStyle.h"
#include "engine/sprite/styleformat/StyleFormat.h"

namespace KX2 {

FormatTab::FormatTab() {
    AddName("tabs");
    AddName("tab");
}

void FormatTab::DoCommand(int32_t index, std::string value, LabelStyle* lbl) {
    KXVector<int32_t>& tabs = lbl->GetTabs();
    // Example: "40,80,x,120" sets the stops 40, 80 and 120.
    if (index == 0) {
        tabs.clear();
        // Pieces that are no number are left out.
        KXVector<std::string> pieces;
        SplitString(value, pieces, ",");
        for (const std::string& piece : pieces) {
            int32_t stop = 0;
            if (ReadInteger(piece, stop)) tabs.push_back(stop);
        }
        return;
    }
    KX2_ASSERT(lbl->GetTabs().size() > 0, "");
    if (tabs.empty()) return;
    // Uses the first stop at or past the pen, or else the last. Example with 40, 80 and 120: pen
    // 50 moves to 80, pen 80 stays, and pen 130 stays.
    if (value.empty()) {
        int32_t stop = tabs.back();
        for (int32_t candidate : tabs) {
            if (static_cast<float>(candidate) >= lbl->GetPenX()) {
                stop = candidate;
                break;
            }
        }
        if (static_cast<float>(stop) > lbl->GetPenX()) lbl->SetPenX(static_cast<float>(stop));
        return;
    }
    // There is no stop before the first.
    int32_t number = 0;
    // Numbers count from 1: "2" with stops 40, 80 and 120 sets the pen to 80, even when that moves
    // it left.
    if (!ReadInteger(value, number) || number < 1 || number - 1 >= tabs.size()) return;
    lbl->SetPenX(static_cast<float>(tabs[number - 1]));
}

}  // namespace KX2
