/*
 * Gives a test a fresh HOME under the system temporary folder and puts the old value back
 * afterwards.
 */
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace KX2Test {

namespace {

const char* const kXdgVariables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                     "XDG_STATE_HOME"};

}  // namespace

TempHome::TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kx2-home-XXXXXX").string();
    // mkdtemp fills in the six X's in place; on failure the test is marked failed, but
    // construction goes on with the unfilled pattern as the path.
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "cannot make a temporary home";
    m_Path = pattern;
    if (const char* home = std::getenv("HOME")) {
        m_HadHome = true;
        m_SavedHome = home;
    }
    ::setenv("HOME", m_Path.c_str(), 1);
    // With the XDG variables unset, folders that fall back to HOME land inside the temporary one.
    for (const char* variable : kXdgVariables) ::unsetenv(variable);
}

TempHome::~TempHome() {
    if (m_HadHome) ::setenv("HOME", m_SavedHome.c_str(), 1);
    else ::unsetenv("HOME");
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
}

std::string TempHome::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace KX2Test
