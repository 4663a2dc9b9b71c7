#pragma once
// Header only: the platform layers' tests use it too, without the engine.

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace KX2Test {

// Mesa's driver module is unloaded when the last display closes, and takes
// along the roots of the caches it keeps, so the leak checker would report
// them. Keeping the loaded driver keeps the roots.
inline void KeepGLDriverLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

}  // namespace KX2Test
