#pragma once
// Screen-saver library stand-in.
//
// Stands in for: the Windows screen-saver library (the process entry that
// reads the mode from the command line, the screen-saver window and its
// message loop, DefScreenSaverProc) and the three functions it expects of the
// program. Windows, messages and handles are those of the Win32 window layer
// (platform/win32).
//
// Supports: full screen ("/s"): one full-screen window on the desktop, cursor
// hidden, ended by a key, a mouse button, the wheel, a mouse move of more than
// a few pixels (the first move only sets where the mouse is), focus loss, a
// quit request of the display, SIGTERM, SIGINT or SIGHUP, or the loss of the
// display. Preview ("/p <id>"): a child
// window filling the X11 window <id> (a preview pane, or xscreensaver's window
// from XSCREENSAVER_WINDOW); input does not end it; it follows the parent's
// size and ends when the parent is destroyed, on those signals or when the
// display is lost.
// Configuration ("/c"): RegisterDialogClasses only; there is no dialog
// template, so nothing is shown. The window gets WM_CREATE once, drawable, and
// WM_DESTROY once; it stays drawable until ScreenSaverProc(WM_DESTROY) returns.
// Frames made on another thread are shown by the main thread
// (ScrnSaveLayer.h).
//
// Leaves out: the password change ("/a", Windows 9x only: logs and ends),
// the configuration dialog, the library's global variables and string
// resources, the hot corners and mouse-move grace settings of the registry.
// Unsupported modes log a warning naming them.
//
// The names and values below are those of the Windows API the program is
// written against; the declarations are our own.

#include "platform/win32/Win32.h"

// Supplied by the program.
LRESULT ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL ScreenSaverConfigureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL RegisterDialogClasses(HANDLE instance);

// Supplied by the library: ends the saver on user input in full screen, posts
// the quit message on WM_DESTROY, hides the cursor, and passes the rest to
// DefWindowProcA.
LRESULT DefScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
