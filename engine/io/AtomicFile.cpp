#include "engine/io/AtomicFile.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

namespace KX2 {
namespace {

std::string TemporaryNameFor(const std::string& path)
{
    static std::atomic<unsigned> counter{0};
    static const unsigned processTag = std::random_device{}();
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".tmp%08x%04x", processTag, counter++ & 0xFFFFu);
    return path + suffix;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& bytes)
{
    namespace fs = std::filesystem;
    const std::string temporary = TemporaryNameFor(path);
    std::FILE* file = std::fopen(temporary.c_str(), "wbx");
    if (file == nullptr) {
        return false;
    }
    std::error_code error;
    fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                    error);
    bool written = !error && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fflush(file) == 0 && written;
    written = std::fclose(file) == 0 && written;
    if (written) {
        fs::rename(temporary, path, error);
        written = !error;
    }
    if (!written) {
        fs::remove(temporary, error);
    }
    return written;
}

}  // namespace KX2
