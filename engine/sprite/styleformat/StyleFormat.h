#pragma once

#include <cstdint>
#include <string>

#include "engine/core/KXVector.h"

namespace KX2 {

class LabelStyle;

// A mark-up command: the tags of its names change a styled label's current
// style. Name 0 opens, name 1 closes (or, for tab stops, is the second
// command). Owners delete a command as its own class.
class StyleFormat {
public:
    virtual void DoCommand(int32_t index, std::string value, LabelStyle* lbl) = 0;

    const KXVector<std::string>& GetNames() const { return m_Names; }

protected:
    StyleFormat() = default;
    ~StyleFormat() = default;
    void AddName(const std::string& name) { m_Names.push_back(name); }

    // The value's listed name, pushing the current value first (open); or
    // the saved value back (close): false when none was saved.
    static bool OpenOrClose(int32_t index, const std::string& value, const char* const* names,
                            KXVector<int32_t>& stack, int32_t& current);
    // A C "%i" number (decimal, 0x hexadecimal or leading-0 octal); false
    // when the text starts with none.
    static bool ReadInteger(const std::string& text, int32_t& out);

private:
    KXVector<std::string> m_Names;
};

// "br": ends the line.
class FormatNewLine final : public StyleFormat {
public:
    FormatNewLine();
    void DoCommand(int32_t index, std::string value, LabelStyle* lbl) override;
};

// "color" with an ARGB value and an optional font layer after a comma.
class FormatColor final : public StyleFormat {
public:
    FormatColor();
    void DoCommand(int32_t index, std::string value, LabelStyle* lbl) override;
};

// "font" with a resource section and a font name.
class FormatFont final : public StyleFormat {
public:
    FormatFont();
    void DoCommand(int32_t index, std::string value, LabelStyle* lbl) override;
};

// "image" with section, name, placement and flow; words flow around it.
class FormatImage final : public StyleFormat {
public:
    FormatImage();
    void DoCommand(int32_t index, std::string value, LabelStyle* lbl) override;
};

class FormatWrapStyle final : public StyleFormat {
public:
    FormatWrapStyle();
    void DoCommand(int32_t index, std::string value, LabelStyle* lbl) override;
};

// Handed to each word, which ignores it.
class FormatAlignV final : public StyleFormat {
public:
    FormatAlignV();
    void DoCommand(int32_t index, std::string value, LabelStyle* lbl) override;
};

// Applies to the lines that end while it is open.
class FormatAlignH final : public StyleFormat {
public:
    FormatAlignH();
    void DoCommand(int32_t index, std::string value, LabelStyle* lbl) override;
};

// "tabs" sets the stops; "tab" moves the pen to the next one, or to the
// numbered one.
class FormatTab final : public StyleFormat {
public:
    FormatTab();
    void DoCommand(int32_t index, std::string value, LabelStyle* lbl) override;
};

// "width": the label's width in pixels.
class FormatWidth final : public StyleFormat {
public:
    FormatWidth();
    void DoCommand(int32_t index, std::string value, LabelStyle* lbl) override;
};

}  // namespace KX2
