/*
 * Turns the command-line arguments after the program name into an Arguments value: a mode, a
 * window id for a preview, or Mode::Invalid with the message to print. Only the first argument
 * picks the mode. Slash switches take '/' or '-' in either letter case. At most one further
 * argument is allowed, and only as the window id after a bare /p or -window-id. HelpText renders
 * the usage with the program name filled in.
 */
#include <cctype>
#include <cstdint>

#include "platform/scrnsave/ScrnSaveLayer.h"

namespace ScrnSaveLayer {
namespace {

// X11 ids are 29 bits wide; anything past 32 bits is a typing error.
bool ParseWindowId(const std::string& text, unsigned long& id) {
    size_t start = 0;
    int base = 10;
    // Hex needs a "0x" with at least one digit after it. A bare "0x" stays decimal and fails on
    // the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        start = 2;
        base = 16;
    }
    // Refuses an empty string, which has no digits.
    if (start >= text.size()) return false;
    uint64_t value = 0;
    for (size_t i = start; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int digit;
        if (std::isdigit(c))
            digit = c - '0';
        else if (base == 16 && std::isxdigit(c))
            digit = std::tolower(c) - 'a' + 10;
        else
            return false;
        // The accumulator is checked after each digit, so 64 bits never overflow. For example,
        // "0x100000000" is refused at its ninth hex digit.
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (value > UINT32_MAX) return false;
    }
    // Rejects "0" and "0x0" as window ids.
    if (value == 0) return false;
    id = static_cast<unsigned long>(value);
    return true;
}

Arguments Invalid(const std::string& why) {
    Arguments result;
    result.mode = Mode::Invalid;
    result.error = why;
    return result;
}

Arguments Preview(const std::string& option, const std::string& id) {
    Arguments result;
    if (!ParseWindowId(id, result.window))
        return Invalid("\"" + option + "\" needs an X11 window id in decimal or 0x-hex, not \"" + id + "\"");
    result.mode = Mode::Preview;
    return result;
}

// "/x", "-x" or "/X" for the letter x, and what follows it.
bool IsSwitch(const std::string& argument, char letter, std::string& rest) {
    // A lone "/" or "-" is not a switch. The letter is compared case-folded, so "/P" counts as
    // "/p".
    if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-')) return false;
    if (std::tolower(static_cast<unsigned char>(argument[1])) != letter) return false;
    rest = argument.substr(2);
    return true;
}

}  // namespace

Arguments ParseArguments(const std::vector<std::string>& arguments) {
    // An empty list is not an error: it returns a default Arguments with no error text.
    if (arguments.empty()) return Arguments();
    const std::string& first = arguments[0];
    const size_t count = arguments.size();
    std::string rest;
    Arguments result;
    // The long forms are compared exactly, unlike the case-folded slash switches.
    const bool windowIdOption = first == "-window-id" || first == "--window-id";
    // A bare /p takes its id from the next argument, so it is handled before the one-argument
    // check at the end.
    if (windowIdOption || (IsSwitch(first, 'p', rest) && rest.empty())) {
        if (count < 2) return Invalid("\"" + first + "\" needs an X11 window id");
        if (count > 2) return Invalid("unexpected argument \"" + arguments[2] + "\"");
        return Preview(first, arguments[1]);
    }
    if (first == "-h" || first == "--help") {
        result.mode = Mode::Help;
    } else if (IsSwitch(first, 'p', rest) && rest[0] == ':') {
        // Here rest is not empty, since a bare /p returned above. Text such as "/px" that doesn't
        // start with ':' falls through to "unknown mode".
        if (count > 1) return Invalid("unexpected argument \"" + arguments[1] + "\"");
        // The message quotes only the two switch characters. "/p:" leaves an empty id, which
        // ParseWindowId refuses.
        return Preview(first.substr(0, 2), rest.substr(1));
    } else if (IsSwitch(first, 's', rest) && rest.empty()) {
        result.mode = Mode::FullScreen;
    } else if (IsSwitch(first, 'c', rest) && (rest.empty() || rest[0] == ':')) {
        // "/c:" may carry any text after the colon, and that text is ignored; /a below does the
        // same.
        result.mode = Mode::Configure;
    } else if (IsSwitch(first, 'a', rest) && (rest.empty() || rest[0] == ':')) {
        result.mode = Mode::ChangePassword;
    } else {
        return Invalid("unknown mode \"" + first + "\"");
    }
    // None of the modes set in the chain above takes a further argument.
    if (count > 1) return Invalid("unexpected argument \"" + arguments[1] + "\"");
    return result;
}

std::string HelpText(const std::string& program) {
    return "Usage: " + program +
           " [MODE]\n"
           "  /s                 run full screen until a key, a click or a mouse move\n"
           "  /p ID, /p:ID       run inside the X11 window ID (decimal or 0x-hex) until\n"
           "  -window-id ID      that window is destroyed; for xscreensaver:\n"
           "                     " + program + " /p $XSCREENSAVER_WINDOW\n"
           "  /c                 configure: there is nothing to configure\n"
           "  /a                 change the password: not available here\n"
           "  -h, --help         show this text\n"
           "Without a mode it behaves as /c. SIGTERM or SIGINT ends it cleanly.\n";
}

}  // namespace ScrnSaveLayer
