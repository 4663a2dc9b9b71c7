#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "tests/support/TempHome.h"

namespace KX2Test {

// While alive, a global log writes to the screen output only, and every
// entry's text (without its location) is collected in order.
class ScreenLog {
public:
    ScreenLog() {
        Texts().clear();
        KX2::Log::SetGlobal(std::make_unique<KX2::Log>(KX2::LOG_INFO | KX2::LOG_OUTPUT_SCREEN, "lua",
                                                       "Software\\Velmorant\\LuaTest", "Lua Test"));
        KX2::Platform::SetDebugTextHook([](const std::string& text) { Texts().push_back(text); });
    }
    ~ScreenLog() {
        KX2::Platform::SetDebugTextHook(nullptr);
        KX2::Log::DestroyGlobal();
    }
    ScreenLog(const ScreenLog&) = delete;
    ScreenLog& operator=(const ScreenLog&) = delete;

    static std::vector<std::string>& Texts() {
        static std::vector<std::string> texts;
        return texts;
    }

private:
    TempHome m_Home;
};

}  // namespace KX2Test
