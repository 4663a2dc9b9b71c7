#pragma once
// Win32 base types.
//
// Stands in for: the base types of the Windows headers (sized integers, BOOL,
// HRESULT, handles, RECT, POINT, LARGE_INTEGER) that every Win32-shaped layer
// (platform/win32, platform/d3d9) is written against, so the layers agree on
// them when the engine includes several.
//
// Leaves out: every other type of the Windows headers; each layer declares the
// rest of what it needs.
//
// The names and values below are those of the Windows API; the declarations
// are our own.

#include <cstdint>

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int BOOL;
typedef float FLOAT;
typedef int32_t HRESULT;
typedef void* HANDLE;
typedef struct HWND__* HWND;
typedef struct HMONITOR__* HMONITOR;
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
struct POINT {
    LONG x;
    LONG y;
};
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
    int64_t QuadPart;
};
struct RGNDATA;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
