#pragma once

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/win32/Win32Layer.h"

// Include after gtest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace KX2Test {

// For each connection closed with a hook, in order: whether the Win32 layer
// still counted it as adopted while Xlib closed it.
inline std::vector<bool>& AdoptedWhileClosing() {
    static std::vector<bool> seen;
    return seen;
}

// Xlib frees a connection's extension data inside XCloseDisplay, before
// the connection's own memory: the hook is the freeing of a record of ours.
inline void HookClose(Display* display) {
    XExtData* data = static_cast<XExtData*>(std::calloc(1, sizeof(XExtData)));
    data->number = XAddExtension(display)->extension;
    data->private_data = reinterpret_cast<XPointer>(display);
    data->free_private = [](XExtData* freed) {
        const std::vector<void*> adopted = Win32Layer::AdoptedX11Connections();
        void* const closing = freed->private_data;
        AdoptedWhileClosing().push_back(std::find(adopted.begin(), adopted.end(), closing) != adopted.end());
        return 0;
    };
    XEDataObject object;
    object.display = display;
    XAddToExtensionList(XEHeadOfExtensionList(object), data);
}

// The connection adopted since `before` was taken; null when none is new.
inline Display* NewlyAdopted(const std::vector<void*>& before) {
    for (void* display : Win32Layer::AdoptedX11Connections())
        if (std::find(before.begin(), before.end(), display) == before.end()) return static_cast<Display*>(display);
    return nullptr;
}

}  // namespace KX2Test
