#pragma once

#include <string>

namespace KX2Test {

// While alive, HOME and the XDG folders point into a new temporary folder,
// which is removed afterwards with everything in it.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& Path() const { return m_Path; }
    // The whole content of a file; empty when it cannot be read.
    static std::string ReadFile(const std::string& path);

private:
    std::string m_Path;
    std::string m_SavedHome;
    bool m_HadHome = false;
};

}  // namespace KX2Test
