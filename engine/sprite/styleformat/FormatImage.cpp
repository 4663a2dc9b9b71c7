/*
 * An image tag adds a sprite at the label's pen, optionally moved to the left, centre or right of
 * the label's width. Its flow either gives it lines of its own or raises the current line's
 * height, and it may also raise the label's height.
 */
#include <algorithm>

#include "engine/sprite/AppLookups.h"
#include "engine/sprite/LabelStyle.h"
#include "engine/sprite/styleformat/StyleFormat.h"

namespace KX2 {

namespace {

// Section, name, placement and flow; the flow takes the rest of the value.
void SplitFields(const std::string& value, std::string (&fields)[4]) {
    // Example: "icons,coin,center,single" fills all four fields; "icons,coin" gives only section
    // and name; "a,b,c,d,e" puts "d,e" into the flow; "coin" fills nothing.
    std::size_t start = 0;
    for (int32_t i = 0; i < 4; ++i) {
        const std::size_t comma = i < 3 ? value.find(',', start) : std::string::npos;
        if (comma == std::string::npos) {
            // Without any comma there is no section either.
            if (i > 0) fields[i] = value.substr(std::min(start, value.size()));
            return;
        }
        fields[i] = value.substr(start, comma - start);
        start = comma + 1;
    }
}

}  // namespace

FormatImage::FormatImage() { AddName("image"); }

void FormatImage::DoCommand(int32_t, std::string value, LabelStyle* lbl) {
    std::string fields[4];
    SplitFields(value, fields);
    const std::string& placement = fields[2];
    const std::string& flow = fields[3];
    SmartPtr<Sprite> image(new Sprite(lbl->GetPenX(), lbl->GetPenY(), LookUpImage(fields[1], fields[0])));
    // Any other placement keeps the pen's x.
    if (placement == "left") {
        image->SetX(0.0f);
    } else if (placement == "center") {
        KX2_ASSERT(lbl->GetWidth() > 0, "");
        image->SetX((lbl->GetWidth() - image->GetWidth()) * 0.5f);
    } else if (placement == "right") {
        KX2_ASSERT(lbl->GetWidth() > 0, "");
        image->SetX(lbl->GetWidth() - image->GetWidth());
    }
    // With "none", the image starts a new line unless the pen is already at its start, and the pen
    // moves down past it. With "single", it only raises the line's height. Any other flow does
    // neither.
    if (flow == "none") {
        if (lbl->GetPenX() != 0.0f) lbl->NewLine();
        image->SetY(lbl->GetPenY());
        lbl->SetPenY(lbl->GetPenY() + image->GetHeight());
    } else if (flow == "single") {
        lbl->SetLineMaxHeight(std::max(lbl->GetLineMaxHeight(), image->GetHeight()));
    }
    lbl->AddImage(image);
    // Compares against the image's height alone, not its bottom edge.
    if (image->GetHeight() > lbl->GetHeight()) lbl->SetHeight(image->GetHeight());
}

}  // namespace KX2
