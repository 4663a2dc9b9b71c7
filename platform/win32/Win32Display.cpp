/*
 * Reports display modes and positions for EnumDisplaySettingsA and picks the monitor for
 * MonitorFromWindow. Each call takes a fresh snapshot from Displays(). The snapshot comes from
 * SDL's video displays, or from one display built from the headless options when the layer is
 * headless or not running. An index into the snapshot gives the DISPLAYn device name, and the
 * index plus one gives the monitor handle.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/Win32Internal.h"

namespace Win32Layer {

namespace {

struct DisplayMode {
    int width;
    int height;
    int bitsPerPixel;
    int refreshRate;
};

// x and y are the display's top-left corner on the desktop and stay 0 when SDL gives no bounds;
// modes is never empty.
struct Display {
    int x = 0, y = 0;
    DisplayMode current{};
    std::vector<DisplayMode> modes;
};

// SDL says 24 bits for the usual X visual, whose pixels take 32 bits: that is
// what Windows calls a 32-bit mode.
DisplayMode ModeOf(const SDL_DisplayMode& mode) {
    return {mode.w, mode.h, int(SDL_BYTESPERPIXEL(mode.format)) * 8, mode.refresh_rate};
}

std::vector<Display> Displays() {
    EnsureRunning();
    LayerState& state = State();
    std::vector<Display> displays;
    bool headless;
    {
        std::lock_guard<std::recursive_mutex> lock(state.mutex);
        headless = state.headless || !state.running;
    }
    if (headless) {
        // A headless depth of zero or less yields no displays, so every lookup by device name
        // fails.
        if (state.options.headlessBitsPerPixel <= 0) return displays;
        Display display;
        display.current = {state.options.headlessDesktopWidth, state.options.headlessDesktopHeight,
                           state.options.headlessBitsPerPixel, 60};
        display.modes.push_back(display.current);
        displays.push_back(display);
        return displays;
    }
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        Display display;
        SDL_DisplayMode mode;
        // A display whose desktop mode SDL cannot read is skipped, so later displays move down one
        // index and DISPLAYn counts only readable displays.
        if (SDL_GetDesktopDisplayMode(i, &mode) != 0) continue;
        display.current = ModeOf(mode);
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) == 0) {
            display.x = bounds.x;
            display.y = bounds.y;
        }
        const int modes = SDL_GetNumDisplayModes(i);
        for (int m = 0; m < modes; ++m)
            if (SDL_GetDisplayMode(i, m, &mode) == 0) display.modes.push_back(ModeOf(mode));
        if (display.modes.empty()) display.modes.push_back(display.current);
        displays.push_back(display);
    }
    return displays;
}

// The display index a device name names; -1 for none.
int DisplayIndexOf(LPCSTR deviceName) {
    if (!deviceName) return 0;
    std::string name = deviceName;
    if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
    int number = 0;
    char rest = 0;
    // sscanf returns 1 only when nothing follows the number. "DISPLAY2" gives 1; "DISPLAY2x" (two
    // conversions) and "DISPLAY0" give -1.
    if (std::sscanf(name.c_str(), "DISPLAY%d%c", &number, &rest) != 1 || number < 1) return -1;
    return number - 1;
}

// Index 0 becomes handle 1, so no monitor handle is null.
HMONITOR MonitorHandle(int index) { return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(index) + 1); }

}  // namespace

}  // namespace Win32Layer

using namespace Win32Layer;

BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode) {
    if (!mode) return FALSE;
    const int index = DisplayIndexOf(deviceName);
    const std::vector<Display> displays = Displays();
    if (index < 0 || index >= int(displays.size())) return FALSE;
    const Display& display = displays[size_t(index)];
    DisplayMode chosen;
    if (modeNumber == ENUM_CURRENT_SETTINGS || modeNumber == ENUM_REGISTRY_SETTINGS) {
        chosen = display.current;
    } else if (modeNumber < display.modes.size()) {
        chosen = display.modes[modeNumber];
    } else {
        return FALSE;
    }
    // dmSize and dmDriverExtra are the caller's and survive the memset; every other field not set
    // below ends up zero.
    const WORD size = mode->dmSize;
    const WORD extra = mode->dmDriverExtra;
    std::memset(mode, 0, sizeof(*mode));
    std::snprintf(mode->dmDeviceName, sizeof(mode->dmDeviceName), "DISPLAY%d", index + 1);
    mode->dmSpecVersion = 0x0401;
    mode->dmSize = size;
    mode->dmDriverExtra = extra;
    mode->dmFields = DM_POSITION | DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    mode->dmPosition = POINT{display.x, display.y};
    mode->dmBitsPerPel = DWORD(chosen.bitsPerPixel);
    mode->dmPelsWidth = DWORD(chosen.width);
    mode->dmPelsHeight = DWORD(chosen.height);
    mode->dmDisplayFrequency = DWORD(chosen.refreshRate);
    return TRUE;
}

HMONITOR MonitorFromWindow(HWND window, DWORD flags) {
    int x = 0, y = 0;
    bool found = false;
    {
        std::lock_guard<std::recursive_mutex> lock(State().mutex);
        // A child lies where its top-level window lies.
        WindowData* data = Find(window);
        while (data && data->parent && Find(ToHandle(data->parent))) data = Find(ToHandle(data->parent));
        if (data && !data->foreign) {
            // The window's centre stands for it: an 800x600 window at (100, 50) is placed at (500,
            // 350).
            x = data->x + data->width / 2;
            y = data->y + data->height / 2;
            found = true;
        }
    }
    if (!found) return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorHandle(0);
    const std::vector<Display> displays = Displays();
    int nearest = 0;
    long best = -1;
    for (size_t i = 0; i < displays.size(); ++i) {
        const Display& d = displays[i];
        // This is the distance to the nearest pixel of the display, 0 inside it. A centre 10
        // pixels past the last column gives dx = 10.
        const long dx = x < d.x ? d.x - x : (x >= d.x + d.current.width ? x - (d.x + d.current.width - 1) : 0);
        const long dy = y < d.y ? d.y - y : (y >= d.y + d.current.height ? y - (d.y + d.current.height - 1) : 0);
        const long distance = dx * dx + dy * dy;
        if (best < 0 || distance < best) {
            best = distance;
            nearest = int(i);
        }
    }
    // best above zero means the centre lies on no display; MONITOR_DEFAULTTONEAREST still gets the
    // nearest one.
    if (best > 0 && flags == MONITOR_DEFAULTTONULL) return nullptr;
    return MonitorHandle(best > 0 && flags == MONITOR_DEFAULTTOPRIMARY ? 0 : nearest);
}
