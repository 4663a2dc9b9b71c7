#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/core/BaseObject.h"
#include "engine/core/KXVector.h"
#include "engine/sprite/styleformat/StyleFormat.h"

namespace KX2 {

class LabelStyle;

// The mark-up commands by tag name.
class StyleParser : public BaseObject {
public:
    StyleParser();

    // Runs the first command with that name (case matters); false when no
    // command has it.
    bool Execute(const std::string& name, const std::string& value, LabelStyle* label);

private:
    KXVector<boost::shared_ptr<StyleFormat>> m_Commands;
};

}  // namespace KX2
