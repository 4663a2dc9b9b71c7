/*
 * Holds one instance of each mark-up command and runs a tag by finding the command that lists its
 * name. The position of the name within that command's list becomes the index that tells the
 * command what to do.
 */
#include "engine/sprite/styleformat/StyleParser.h"

namespace KX2 {

StyleParser::StyleParser() {
    // The order matters only when two commands share a name, since the first one listed wins.
    m_Commands.push_back(boost::shared_ptr<StyleFormat>(new FormatNewLine));
    m_Commands.push_back(boost::shared_ptr<StyleFormat>(new FormatColor));
    m_Commands.push_back(boost::shared_ptr<StyleFormat>(new FormatFont));
    m_Commands.push_back(boost::shared_ptr<StyleFormat>(new FormatImage));
    m_Commands.push_back(boost::shared_ptr<StyleFormat>(new FormatWrapStyle));
    m_Commands.push_back(boost::shared_ptr<StyleFormat>(new FormatAlignV));
    m_Commands.push_back(boost::shared_ptr<StyleFormat>(new FormatAlignH));
    m_Commands.push_back(boost::shared_ptr<StyleFormat>(new FormatTab));
    m_Commands.push_back(boost::shared_ptr<StyleFormat>(new FormatWidth));
}

bool StyleParser::Execute(const std::string& name, const std::string& value, LabelStyle* label) {
    for (const boost::shared_ptr<StyleFormat>& command : m_Commands) {
        const KXVector<std::string>& names = command->GetNames();
        // Example: "/color" matches FormatColor at index 1, so it pops; "tab" matches FormatTab at
        // index 1, so it moves the pen.
        for (int32_t index = 0; index < names.size(); ++index) {
            if (names[index] != name) continue;
            command->DoCommand(index, value, label);
            return true;
        }
    }
    return false;
}

}  // namespace KX2
