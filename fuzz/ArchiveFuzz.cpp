// The zip archive and the descrambler on damaged input: the bytes are read as
// the archive "data.dat", every entry is loaded plain and scrambled, and the
// bytes are loaded once more as a scrambled file on disk.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/framework/Application.h"
#include "engine/io/FileArchive.h"
#include "fuzz/ScratchFolder.h"

namespace {

// At most this many entry names are collected, and so loaded, per input.
const size_t kMaxEntries = 64;

// An application that differs only in holding the given archive; it is installed as the instance
// for the loads below.
class ArchiveApplication : public KX2::Application {
public:
    explicit ArchiveApplication(const boost::shared_ptr<KX2::FileArchive>& archive) : KX2::Application("manifest.xml")
    {
        m_FileArchive = archive;
    }
};

// An empty archive clears the instance.
void InstallArchive(const boost::shared_ptr<KX2::FileArchive>& archive)
{
    KX2::Application::SetInstance(archive ? boost::shared_ptr<KX2::Application>(new ArchiveApplication(archive))
                                          : boost::shared_ptr<KX2::Application>());
}

// Writes the bytes in binary, replacing any earlier content; a failed write goes unchecked.
void WriteFile(const std::string& name, const uint8_t* data, size_t size)
{
    std::ofstream(name, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& folder = KX2Fuzz::ScratchFolder("archive");
    const std::string archive = folder + "data.dat";
    WriteFile(archive, data, size);
    // Loaded at the end as "blob" with the scrambled flag, just as archive entries ending in ".!"
    // are requested without that suffix.
    WriteFile(folder + "blob.!", data, size);

    std::vector<std::string> names;
    {
        // Scoped, so this reader is closed before the archive is opened again for the application.
        KX2::FileArchive walker(archive, KX2::ARCHIVE_ZIP);
        for (bool more = walker.GoToFirstFile(); more && names.size() < kMaxEntries; more = walker.GoToNextFile()) {
            names.push_back(walker.GetCurrentFileInfo().fileName);
        }
    }
    InstallArchive(
        boost::shared_ptr<KX2::FileArchive>(new KX2::FileArchive(archive, KX2::ARCHIVE_ZIP)));
    KX2::MemoryBuffer_t<unsigned char> buffer;
    for (const std::string& name : names) {
        if (name.empty()) {
            continue;
        }
        KX2::FileArchive::LoadFile(name, buffer, KX2::ARCHIVE_ZIP);
        // Example: "a.png.!" is loaded as is and then as "a.png" scrambled.
        if (name.size() > 2 && name.compare(name.size() - 2, 2, ".!") == 0) {
            KX2::FileArchive::LoadFile(name.substr(0, name.size() - 2), buffer,
                                       KX2::ARCHIVE_ZIP | KX2::ARCHIVE_ENCRYPTED);
        }
    }
    KX2::FileArchive::LoadFile(folder + "blob", buffer, KX2::ARCHIVE_ENCRYPTED);
    // Clears the instance set above before the next input.
    InstallArchive(boost::shared_ptr<KX2::FileArchive>());
    return 0;
}
