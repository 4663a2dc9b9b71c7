/*
 * Carries the engine's platform layer: key code mapping, text conversion among UTF-8, UTF-16 and
 * Windows-1252, dialogs, debug output, clipboard, cursor and opening web and mail addresses,
 * mostly by forwarding to kxsys. Three process-wide atomics hold the screen-saver switch, the
 * program starter used to open addresses and an optional hook that sees debug text; each may be
 * set from any thread. Both dialog functions first ask CanShowDialogs and, when they cannot show,
 * log and answer a fixed default instead of waiting.
 */
#include "engine/core/Platform.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/core/StringHelpers.h"
#include "engine/framework/GameWindow.h"
#include "platform/system/System.h"
#include "platform/win32/Win32.h"

namespace KX2 {
namespace Platform {

namespace {

// Virtual key of each engine key code, by code.
const int32_t kVirtualKeys[KEY_CODE_COUNT] = {
    0x00, 0x08, 0x09, 0x2D, 0x2E, 0x0D, 0x10, 0xA0, 0xA1, 0x11, 0xA2, 0xA3, 0x12, 0xA4, 0xA5,
    0x13, 0x1B, 0x20, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x22, 0x21, 0x5B, 0x5B, 0x5C, 0x5D,
    0x14, 0x90, 0x91, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B,
    0x6C, 0x6D, 0x6E, 0x6F, 0xBB, 0xBC, 0xBD, 0xBE, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76,
    0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85,
    0x86, 0x87};

// The generic Windows key: its virtual key maps back to the left one (27).
constexpr int32_t kGenericWindowsKey = 26;

// Windows-1252 from 0x80 to 0x9F; the five unassigned bytes keep their value.
const uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr uint32_t kReplacement = 0xFFFD;
const char* const kNoneSpecified = "None specified";

std::atomic<bool> g_ScreenSaverMode{false};
// Starts as the system starter; SetProgramStarter swaps it and hands back the previous one so a
// caller can put it back.
std::atomic<ProgramStarter> g_ProgramStarter{&kxsys::StartProgram};
std::atomic<DebugTextHook> g_DebugTextHook{nullptr};

// Returns a reference to the argument itself when it is not empty, so the result must not outlive
// it; empty text gives the shared "None specified" string.
const std::string& OrNone(const std::string& text) {
    static const std::string none = kNoneSpecified;
    return text.empty() ? none : text;
}

}  // namespace

std::string GetPlatformName() { return "WIN"; }

std::string GetDateTimeString() {
    const kxsys::DateTime t = kxsys::GetUtcDateTime();
    // UTC and zero-padded, with dashes between the time fields too: a time of 9:05:03 gives
    // "09-05-03".
    return FormatString("%04d-%02d-%02d %02d-%02d-%02d", t.year, t.month, t.day, t.hour, t.minute,
                        t.second);
}

bool IsWindows7() { return false; }

UTF8String GetModuleVersion() { return UTF8String(); }

bool IsKeyDown(int32_t keyCode) {
    // GetKeyState sets the high bit while the key is down; a code outside the table maps to
    // virtual key 0.
    return (::GetKeyState(KeyCodeToVirtualKey(keyCode)) & 0x8000) != 0;
}

int32_t VirtualKeyToKeyCode(int32_t virtualKey) {
    if (virtualKey == 0) return 0;
    // A linear search from code 1, so the first matching code wins; 0 in, or no match, gives 0.
    for (int32_t code = 1; code < KEY_CODE_COUNT; ++code)
        if (code != kGenericWindowsKey && kVirtualKeys[code] == virtualKey) return code;
    return 0;
}

int32_t KeyCodeToVirtualKey(int32_t keyCode) {
    return (keyCode >= 0 && keyCode < KEY_CODE_COUNT) ? kVirtualKeys[keyCode] : 0;
}

std::u16string UTF8ToWide(const std::string& text) {
    const UTF8String utf8(text);
    std::u16string out;
    for (UTF8String::iterator it(utf8); !it.IsAtEnd(); ++it) {
        uint32_t c = it.GetCodePoint();
        // Stops at the first U+0000, dropping it and everything after.
        if (c == 0) break;
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            // Splits into a surrogate pair: U+1F600 leaves 0xF600 after the subtraction, so 0xD800
            // + 0x3D = 0xD83D, then 0xDC00 + 0x200 = 0xDE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
    }
    return out;
}

UTF8String WideToUTF8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // Only a high surrogate directly followed by a low one is joined, and the index skips past
        // the low one; 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600, while any other
        // surrogate becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        out += CodePointToUTF8(c);
    }
    return UTF8String(out);
}

UTF8String AnsiToUTF8(const std::string& text) {
    std::string out;
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Bytes outside 0x80 to 0x9F are taken as the same code point, so 0xE9 becomes U+00E9 in
        // two UTF-8 bytes.
        out += CodePointToUTF8((c >= 0x80 && c <= 0x9F) ? kCp1252High[c - 0x80] : c);
    }
    return UTF8String(out);
}

std::string GetLastErrorText() { return kxsys::GetLastErrorText(); }

void SetScreenSaverMode(bool screenSaver) { g_ScreenSaverMode.store(screenSaver); }

bool IsScreenSaverMode() { return g_ScreenSaverMode.load(); }

bool CanShowDialogs() { return !IsScreenSaverMode() && kxsys::CanShowDialogs(); }

int32_t KXMessageBox(const std::string& text, const std::string& caption, GameWindow*) {
    // Without dialogs the box is skipped and the caller gets OK, as if the user had confirmed.
    if (!CanShowDialogs()) {
        KX2_LOG(LOG_WARNING, "Message box not shown (no dialogs here), answered OK: %s: %s",
                caption.c_str(), text.c_str());
        return MB_RESULT_OK;
    }
    constexpr int idOk = 1, idCancel = 2, idYes = 6, idNo = 7;
    // Only an OK button is offered; the other identifiers are still mapped, and any value outside
    // the four is reported and read as Cancel.
    switch (kxsys::ShowMessageBox(caption, text, {{idOk, "OK", true, true}}, true, idOk)) {
    case idOk: return MB_RESULT_OK;
    case idCancel: return MB_RESULT_CANCEL;
    case idYes: return MB_RESULT_YES;
    case idNo: return MB_RESULT_NO;
    default: break;
    }
    KX2_ERROR("Unknown MessageBox return value.");
    return MB_RESULT_CANCEL;
}

void OutputDebugString(const std::string& prefix, const std::string& text) {
    // The prefix goes out as its own write followed by a newline and tab; the hook receives only
    // the text, never the prefix.
    if (!prefix.empty()) kxsys::WriteDebugOutput(prefix + "\n\t");
    kxsys::WriteDebugOutput(text);
    if (DebugTextHook hook = g_DebugTextHook.load()) hook(text);
}

void OutputDebugStringFormat(const char* formatString, ...) {
    KX2_ASSERT(formatString != 0, "");
    if (!formatString) return;
    char buffer[1024];
    va_list args;
    va_start(args, formatString);
    // Longer output is cut to 1023 characters, vsnprintf always ending the buffer with a
    // terminator.
    std::vsnprintf(buffer, sizeof buffer, formatString, args);
    va_end(args);
    OutputDebugString("", buffer);
}

void SetDebugTextHook(DebugTextHook hook) { g_DebugTextHook.store(hook); }

UTF8String GetClipboardText(GameWindow*) {
    std::string text;
    kxsys::GetClipboardText(text);
    return UTF8String(text);
}

bool SetClipboardText(const std::string& text) { return kxsys::SetClipboardText(text); }

void GetCursorPosition(int32_t& x, int32_t& y) {
    POINT point{0, 0};
    ::GetCursorPos(&point);
    x = point.x;
    y = point.y;
}

bool SetWallpaper(const std::string& path) {
    KX2_LOG(LOG_WARNING, "SetWallpaper is not supported here: %s", path.c_str());
    return false;
}

bool IsOpenableAddress(const std::string& address) {
    for (const unsigned char c : address) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    for (const std::string scheme : {"http://", "https://", "mailto:"}) {
        if (address.size() <= scheme.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < scheme.size() && same; ++i) {
            same = (address[i] >= 'A' && address[i] <= 'Z' ? address[i] - 'A' + 'a' : address[i]) == scheme[i];
        }
        if (same) return true;
    }
    return false;
}

bool OpenAddress(const std::string& address) {
    // Never the address itself in the log: it may carry a user's data.
    if (!IsOpenableAddress(address)) {
        KX2_LOG(LOG_WARNING, "Only http, https and mailto addresses are opened; refused one of %d bytes",
                static_cast<int>(address.size()));
        return false;
    }
    if (g_ProgramStarter.load()({"xdg-open", address})) return true;
    KX2_LOG(LOG_ERROR, "Could not start xdg-open: %s", kxsys::GetLastErrorText().c_str());
    return false;
}

ProgramStarter SetProgramStarter(ProgramStarter starter) { return g_ProgramStarter.exchange(starter); }

int32_t AssertDialogResultFor(int32_t command) {
    // Cancel counts as Debug; any other command, Copy included, gives 0, which the dialog loop
    // reads as no answer.
    switch (command) {
    case IDC_ASSERT_CANCEL:
    case IDC_ASSERT_DEBUG: return ASSERT_RESULT_DEBUG;
    case IDC_ASSERT_EXIT: return ASSERT_RESULT_EXIT;
    case IDC_ASSERT_IGNORE: return ASSERT_RESULT_IGNORE;
    case IDC_ASSERT_IGNORE_FOREVER: return ASSERT_RESULT_IGNORE_FOREVER;
    default: return 0;
    }
}

// Fixed section headings each followed by its value; the log section always reads "None
// specified", as the data is built in DisplayAssertDialog.
std::string AssertDialogText(const AssertDialogData& data) {
    return "Text\n" + data.text + "\n\nExpression\n" + data.expression + " in function " +
           data.function + "\n\nFile\n" + data.file + "\n\nLine\n" + std::to_string(data.line) +
           "\n\nRecent Log Entries\n" + data.logText;
}

std::string AssertClipboardText(const AssertDialogData& data) {
    return FormatString("Text: %s\nExpression: %s\nFile: %s\nLine: %d\nFunction: %s\nLog: %s",
                        data.text.c_str(), data.expression.c_str(), data.file.c_str(),
                        static_cast<int>(data.line), data.function.c_str(), data.logText.c_str());
}

int32_t DisplayAssertDialog(const std::string& expression, const std::string& file,
                            GameWindow* window, const std::string& message, int32_t line,
                            const std::string& function) {
    // A full-screen game would hide the dialog.
    if (window != nullptr) window->SetFullscreenTo(false);
    // Empty fields show as "None specified"; the window has already left full screen here, even
    // when no dialog can then be shown.
    const AssertDialogData data{OrNone(message),  OrNone(expression), OrNone(file), line,
                                OrNone(function), kNoneSpecified,     window};
    if (!CanShowDialogs()) {
        KX2_LOG(LOG_WARNING, "%s", "Assert dialog not shown (no dialogs here), answered Ignore.");
        return ASSERT_RESULT_IGNORE;
    }
    // Debug and Exit start disabled, and a message box cannot disable a
    // button, so they are left out; Esc and the close box still mean Debug.
    const std::vector<kxsys::MessageBoxButton> buttons = {
        {IDC_ASSERT_IGNORE, "Ignore", false, false},
        {IDC_ASSERT_IGNORE_FOREVER, "Ignore Forever", false, false},
        {IDC_ASSERT_COPY, "Copy to Clipboard", false, false},
    };
    // Copy to Clipboard reshows the same dialog, so the user can copy and then still choose.
    for (;;) {
        const int command = kxsys::ShowMessageBox("Assertion Failed", AssertDialogText(data),
                                                  buttons, true, IDC_ASSERT_CANCEL);
        if (command == IDC_ASSERT_COPY) {
            SetClipboardText(AssertClipboardText(data));
            continue;
        }
        if (const int32_t result = AssertDialogResultFor(command)) return result;
        break;
    }
    // The fallback logs the system's last error text, shows a plain box with the assertion details
    // and answers Debug.
    if (Log* log = Log::GetGlobal())
        log->WriteStringAt(__FILE__, "KX2::Platform::DisplayAssertDialog", 897, LOG_ERROR,
                           GetLastErrorText());
    KXMessageBox(data.text + "\n" + data.expression + "\n" + data.file + ":" +
                     std::to_string(line) + ": (" + function + ")",
                 "Assert", nullptr);
    return ASSERT_RESULT_DEBUG;
}

}  // namespace Platform
}  // namespace KX2
