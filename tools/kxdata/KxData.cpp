// kxdata scramble FILE...      writes FILE.! for each FILE
// kxdata unscramble FILE.!...  writes FILE for each FILE.!
// kxdata zip FOLDER [ARCHIVE]  packs the files under FOLDER into ARCHIVE (default data.dat)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zip.h>

#include "engine/io/ScrambleBuffer.h"

namespace fs = std::filesystem;

namespace {

// Printed for any command line that main does not recognise.
const char* const kUsage =
    "usage: kxdata scramble FILE...\n"
    "       kxdata unscramble FILE.!...\n"
    "       kxdata zip FOLDER [ARCHIVE]\n";

// Reads the whole file in binary mode. Returns false if the file cannot be opened or a read fails
// hard; an empty file gives an empty vector and true.
bool ReadWhole(const fs::path& path, std::vector<unsigned char>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Creates or truncates path and reports whether both the write and the flush succeeded.
bool WriteWhole(const fs::path& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// Both scramble and unscramble come through here. The bytes pass through KX2::ScrambleBuffer in
// place and are written under the other name, so one call serves either direction.
bool Scramble(const fs::path& from, const fs::path& to)
{
    std::vector<unsigned char> bytes;
    if (!ReadWhole(from, bytes)) {
        std::fprintf(stderr, "kxdata: cannot read '%s'\n", from.c_str());
        return false;
    }
    KX2::ScrambleBuffer(bytes.data(), bytes.size());
    if (!WriteWhole(to, bytes)) {
        std::fprintf(stderr, "kxdata: cannot write '%s'\n", to.c_str());
        return false;
    }
    return true;
}

int ScrambleFiles(const std::vector<std::string>& names, bool scramble)
{
    int failures = 0;
    for (const std::string& name : names) {
        // Scrambling writes FILE.! beside FILE.
        std::string target = name + ".!";
        if (!scramble) {
            // Unscrambling needs the ".!" suffix and at least one character before it: "a.!"
            // becomes "a", while ".!" alone is refused.
            if (name.size() < 3 || name.compare(name.size() - 2, 2, ".!") != 0) {
                std::fprintf(stderr, "kxdata: '%s' does not end in \".!\"\n", name.c_str());
                ++failures;
                continue;
            }
            target = name.substr(0, name.size() - 2);
        }
        // A bad name or a failed file is counted and the remaining names still run; any failure
        // makes the exit status 1.
        failures += Scramble(name, target) ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

bool AddEntry(zipFile archive, const std::string& entryName, const std::vector<unsigned char>& bytes)
{
    zip_fileinfo info{};  // a fixed 1980 date keeps archives reproducible
    info.tmz_date.tm_year = 1980;
    // tm_mon and the time fields stay 0 from value-initialisation, so the date is January 1 at
    // midnight.
    info.tmz_date.tm_mday = 1;
    // Deflate at the default level; the last argument requests zip64 extensions once an entry
    // reaches 0xFFFFFFFF bytes.
    if (zipOpenNewFileInZip64(archive, entryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, Z_DEFAULT_COMPRESSION, bytes.size() >= 0xFFFFFFFFu) != ZIP_OK) {
        return false;
    }
    bool written = true;
    // zipWriteInFileInZip takes an unsigned length, so the data goes in 1 MiB pieces.
    const size_t chunk = 1u << 20;
    for (size_t at = 0; written && at < bytes.size(); at += chunk) {
        unsigned count = static_cast<unsigned>(std::min(chunk, bytes.size() - at));
        written = zipWriteInFileInZip(archive, bytes.data() + at, count) == ZIP_OK;
    }
    // The entry is closed even after a failed write, so the next entry can still be added.
    return zipCloseFileInZip(archive) == ZIP_OK && written;
}

int ZipFolder(const fs::path& folder, const fs::path& archivePath)
{
    std::error_code error;
    // The archive's absolute path, used below so that an archive written inside FOLDER is not
    // packed into itself.
    fs::path archiveFull = fs::absolute(archivePath, error);
    std::vector<fs::path> files;
    // Listing stops at the first error, which is reported below before any archive is created.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file() && fs::absolute(it->path()) != archiveFull) {
            files.push_back(it->path());
        }
    }
    if (error) {
        std::fprintf(stderr, "kxdata: cannot list '%s'\n", folder.c_str());
        return 1;
    }
    // Sorting fixes the entry order, so the same tree always yields the same archive.
    std::sort(files.begin(), files.end());
    zipFile archive = zipOpen64(archivePath.c_str(), APPEND_STATUS_CREATE);
    if (archive == nullptr) {
        std::fprintf(stderr, "kxdata: cannot create '%s'\n", archivePath.c_str());
        return 1;
    }
    int failures = 0;
    for (const fs::path& file : files) {
        // Entry names are relative to FOLDER with forward slashes: FOLDER/img/a.png becomes
        // img/a.png.
        std::string entryName = file.lexically_relative(folder).generic_string();
        std::vector<unsigned char> bytes;
        if (!ReadWhole(file, bytes) || !AddEntry(archive, entryName, bytes)) {
            std::fprintf(stderr, "kxdata: cannot add '%s'\n", file.c_str());
            ++failures;
        }
    }
    // The archive is closed even after failed entries; a failed close counts as one more failure.
    if (zipClose(archive, nullptr) != ZIP_OK) {
        std::fprintf(stderr, "kxdata: cannot finish '%s'\n", archivePath.c_str());
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // scramble and unscramble take one or more files; zip takes a folder and an optional archive
    // name, default data.dat in the working directory.
    if (args.size() >= 2 && (args[0] == "scramble" || args[0] == "unscramble")) {
        return ScrambleFiles(std::vector<std::string>(args.begin() + 1, args.end()),
                             args[0] == "scramble");
    }
    if ((args.size() == 2 || args.size() == 3) && args[0] == "zip") {
        return ZipFolder(args[1], args.size() == 3 ? args[2] : "data.dat");
    }
    std::fputs(kUsage, stderr);
    // Status 2 marks bad usage; 1 marks a failed operation.
    return 2;
}
