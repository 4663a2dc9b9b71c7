#include "engine/sprite/LabelStyle.h"
#include "engine/sprite/styleformat/StyleFormat.h"

namespace KX2 {

FormatNewLine::FormatNewLine() { AddName("br"); }

// The pending word was added when the tag was read.
void FormatNewLine::DoCommand(int32_t, std::string, LabelStyle* lbl) { lbl->NewLine(); }

}  // namespace KX2
