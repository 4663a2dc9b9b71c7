#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/UTF8String.h"

namespace KX2 {

class GameWindow;

// What the assert dialog shows. The log text is always "None specified".
struct AssertDialogData {
    std::string text;
    std::string expression;
    std::string file;
    int32_t line = 0;
    std::string function;
    std::string logText;
    GameWindow* ownerWindow = nullptr;
};

namespace Platform {

// Engine key codes of the non-character keys (0 to 76).
enum : int32_t { KEY_CODE_COUNT = 77 };
// The engine key codes that the engine names.
enum : int32_t {
    KEY_BACKSPACE = 1,
    KEY_TAB = 2,
    KEY_DELETE = 4,
    KEY_RETURN = 5,
    KEY_SHIFT = 6,
    KEY_CTRL = 9,
    KEY_ALT = 12,
    KEY_ESCAPE = 16,
    KEY_SPACE = 17,
    KEY_END = 18,
    KEY_HOME = 19,
    KEY_LEFT = 20,
    KEY_UP = 21,
    KEY_RIGHT = 22,
    KEY_DOWN = 23,
    KEY_WINDOWS = 26,
    KEY_LEFT_WINDOWS = 27,
    KEY_RIGHT_WINDOWS = 28,
    KEY_PLUS = 49,
    KEY_MINUS = 51,
    KEY_F7 = 59,
    KEY_F8 = 60,
};

// Message-box results.
enum : int32_t { MB_RESULT_OK = 0, MB_RESULT_CANCEL = 1, MB_RESULT_YES = 2, MB_RESULT_NO = 3 };

// Assert dialog controls, as commands of the dialog.
enum : int32_t {
    IDC_ASSERT_EXIT = 1001,
    IDC_ASSERT_IGNORE = 1002,
    IDC_ASSERT_IGNORE_FOREVER = 1003,
    IDC_ASSERT_DEBUG = 1004,
    IDC_ASSERT_COPY = 1010,
    IDC_ASSERT_CANCEL = 2,
};

// Data strings carry this tag as a suffix ("_WIN") for platform variants.
std::string GetPlatformName();
// UTC, "yyyy-MM-dd HH-mm-ss": for log and screenshot file names.
std::string GetDateTimeString();
bool IsWindows7();
// Empty: the program file carries no version resource here.
UTF8String GetModuleVersion();

bool IsKeyDown(int32_t keyCode);
// 0 for keys without an engine code (letters and digits come as characters).
int32_t VirtualKeyToKeyCode(int32_t virtualKey);
// 0 for codes outside the table.
int32_t KeyCodeToVirtualKey(int32_t keyCode);

// UTF-16 stands in for Windows' wide text; invalid input becomes U+FFFD.
std::u16string UTF8ToWide(const std::string& text);
UTF8String WideToUTF8(const std::u16string& text);
// Windows-1252 text to UTF-8.
UTF8String AnsiToUTF8(const std::string& text);
std::string GetLastErrorText();

// Screen-saver runs never show dialogs.
void SetScreenSaverMode(bool screenSaver);
bool IsScreenSaverMode();
// Whether dialogs may be shown: a display, not non-interactive, not a screen saver.
bool CanShowDialogs();

// A warning box with OK; gives one of the MB_RESULT values. Where no dialog
// may be shown, logs the text and answers OK.
int32_t KXMessageBox(const std::string& text, const std::string& caption, GameWindow* owner);

void OutputDebugString(const std::string& prefix, const std::string& text);
void OutputDebugStringFormat(const char* formatString, ...) __attribute__((format(printf, 1, 2)));
using DebugTextHook = void (*)(const std::string& text);
void SetDebugTextHook(DebugTextHook hook);

UTF8String GetClipboardText(GameWindow* window);
bool SetClipboardText(const std::string& text);
// Screen coordinates of the cursor; 0, 0 when unknown.
void GetCursorPosition(int32_t& x, int32_t& y);
// Not supported: logs so and gives false.
bool SetWallpaper(const std::string& path);

// http, https and mailto addresses without control characters: the only ones
// handed to the desktop.
bool IsOpenableAddress(const std::string& address);
// Opens the address in the desktop's default handler (xdg-open, started
// without a shell). Other addresses are logged and refused; false then, and
// when the handler could not be started.
bool OpenAddress(const std::string& address);
// Starts a program with its arguments, arguments[0] naming it; replaceable
// so that tests see what would be started. Gives the previous starter.
using ProgramStarter = bool (*)(const std::vector<std::string>& arguments);
ProgramStarter SetProgramStarter(ProgramStarter starter);

// Shows the assert dialog and gives its result (200 to 203). Where no dialog
// may be shown, logs that and answers Ignore (201).
int32_t DisplayAssertDialog(const std::string& expression, const std::string& file,
                            GameWindow* window, const std::string& message, int32_t line,
                            const std::string& function);
// The dialog's result for one of its commands; 0 when the command leaves it open.
int32_t AssertDialogResultFor(int32_t command);
// What the dialog shows, and what "Copy to Clipboard" copies.
std::string AssertDialogText(const AssertDialogData& data);
std::string AssertClipboardText(const AssertDialogData& data);

}  // namespace Platform
}  // namespace KX2
