#pragma once
// The folder a fuzz driver works in: made once per run under the temporary
// folder, holding the saved-data folder too, and removed at exit.
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace KX2Fuzz {

inline std::filesystem::path& ScratchFolder()
{
    static std::filesystem::path folder;
    return folder;
}

inline void RemoveScratchFolder()
{
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    std::filesystem::remove_all(ScratchFolder(), ignored);
}

// Makes "kx2-fuzz-<driver>-<random>" the current folder on the first call.
inline void EnterScratchFolder(const std::string& driver)
{
    std::filesystem::path& folder = ScratchFolder();
    if (!folder.empty()) {
        return;
    }
    folder = std::filesystem::temp_directory_path() /
             ("kx2-fuzz-" + driver + "-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    // Absolute names are checked against the saved-data folder: keep it here.
    ::setenv("XDG_DATA_HOME", (folder / "xdg").c_str(), 1);
    std::atexit(RemoveScratchFolder);
}

}  // namespace KX2Fuzz
