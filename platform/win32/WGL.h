#pragma once
// OpenGL contexts of the Win32 window stand-in.
//
// Stands in for: the window device context and the WGL calls the engine's
// OpenGL renderer is written against (GetDC, ChoosePixelFormat, SetPixelFormat,
// wglCreateContext, wglMakeCurrent, wglDeleteContext, SwapBuffers). Contexts
// are SDL2 OpenGL contexts on the layer's SDL windows; pixel formats are GLX
// visuals, so OpenGL needs the X11 video driver.
//
// Supports: one device context per window (as with CS_OWNDC, GetDC gives the
// same one each time); double-buffered RGBA window formats with a depth and a
// stencil buffer. X11 fixes a window's format when the window is made, so every
// OpenGL window is made with the format ChoosePixelFormat gives a
// double-buffered RGBA window of 24 colour bits and a 32-bit depth buffer, and
// SetPixelFormat accepts that one format. Where the display has no 32-bit depth
// buffer, ChoosePixelFormat takes the deepest it has (24 bits as a rule) and
// logs it; it prefers formats with an 8-bit alpha channel. Contexts are compatibility contexts (OpenGL 1.x calls work). A
// context is made on the layer's thread: wglCreateContext called on another
// thread waits until the layer's thread runs it at its next message pump. It
// is made current on any thread, on one thread at a time, and on any window of
// its pixel format. As on Windows, a context outlives its window: destroying
// the window only makes it let go of it. Shutdown deletes every context.
//
// Leaves out: ReleaseDC, DescribePixelFormat, memory and printer device
// contexts, palettes, shared display lists (wglShareLists), layer planes,
// font bitmaps. Unsupported calls and values log a warning naming the call and
// return the failure value.
//
// The names and values below are those of the Windows API the engine is
// written against; the declarations are our own.

#include "platform/win32/Win32.h"

typedef struct HDC__* HDC;
typedef struct HGLRC__* HGLRC;

struct PIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "the descriptor is 40 bytes");

constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001;
constexpr DWORD PFD_STEREO = 0x00000002;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr DWORD PFD_DRAW_TO_BITMAP = 0x00000008;
constexpr DWORD PFD_SUPPORT_GDI = 0x00000010;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020;
constexpr BYTE PFD_TYPE_RGBA = 0;
constexpr BYTE PFD_TYPE_COLORINDEX = 1;
constexpr BYTE PFD_MAIN_PLANE = 0;

// Any thread.
HDC GetDC(HWND window);
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor);
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor);
HGLRC wglCreateContext(HDC dc);
// Null for both releases the calling thread's current context.
BOOL wglMakeCurrent(HDC dc, HGLRC context);
BOOL wglDeleteContext(HGLRC context);
// The calling thread must have a context of the window current.
BOOL SwapBuffers(HDC dc);
