#pragma once
// The folder a fuzz driver writes its files in: made once per run under the
// temporary folder and removed at exit. The current folder is never changed,
// so libFuzzer's relative corpus and artifact paths keep their meaning; the
// files are named absolutely, inside the saved-data folder, which is the
// place the engine takes absolute names from.
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "engine/io/FileSystem.h"

namespace KX2Fuzz {

inline std::filesystem::path& ScratchRoot()
{
    static std::filesystem::path root;
    return root;
}

inline void RemoveScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(ScratchRoot(), ignored);
}

// "<saved-data folder>/" of a fresh "kx2-fuzz-<driver>-<random>" folder, made on the first call.
inline const std::string& ScratchFolder(const std::string& driver)
{
    static std::string folder;
    if (!folder.empty()) {
        return folder;
    }
    std::filesystem::path& root = ScratchRoot();
    root = std::filesystem::temp_directory_path() /
           ("kx2-fuzz-" + driver + "-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(root);
    ::setenv("XDG_DATA_HOME", root.c_str(), 1);
    std::atexit(RemoveScratchFolder);
    folder = KX2::GetSavedDataDirectory();
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

}  // namespace KX2Fuzz
