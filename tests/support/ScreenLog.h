#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "tests/support/TempHome.h"

namespace KX2Test {

// While alive, a global log writes to the screen output only, and every
// entry's text (without its location) is collected in order. It brings its
// own temporary home unless the test has one already.
class ScreenLog {
public:
    explicit ScreenLog(bool ownHome = true) : m_Home(ownHome ? std::make_unique<TempHome>() : nullptr) {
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
    static bool Contains(const std::string& part) {
        for (const std::string& text : Texts())
            if (text.find(part) != std::string::npos) return true;
        return false;
    }

private:
    std::unique_ptr<TempHome> m_Home;
};

}  // namespace KX2Test
