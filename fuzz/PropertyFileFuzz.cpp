// The XML property reader on damaged input: the bytes are loaded as a plain
// and as a scrambled property file, set up against their own nodes, saved and
// loaded again.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "engine/io/PropertyStore.h"
#include "engine/io/ScrambleBuffer.h"
#include "fuzz/ScratchFolder.h"

namespace {

void WriteFile(const std::string& name, std::string bytes, bool scramble)
{
    if (scramble) {
        KX2::ScrambleBuffer(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size());
    }
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

void LoadSetUpAndSave(KX2::PropertyStore& store, const std::string& folder)
{
    store.LoadFiles();
    // Setups are looked up among the file's own top-level nodes, so the
    // input chooses them, cycles included.
    KX2::PropertyNode::SetSetupResolver([&store](const std::string& name) { return store.GetNode(name); });
    store.Setup();
    KX2::PropertyNode::SetSetupResolver(KX2::PropertyNode::SetupResolver());
    store.Clone();
    store.SetFileName(folder + "saved.xml");
    store.Save();
    KX2::PropertyStore reloaded(folder + "saved.xml");
    reloaded.SetArchiveType(store.GetArchiveType());
    reloaded.LoadFiles();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& folder = KX2Fuzz::ScratchFolder("propertyfile");
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    WriteFile(folder + "input.xml", bytes, false);
    WriteFile(folder + "scrambled.xml.!", bytes, true);
    {
        KX2::PropertyStore plain(folder + "input.xml");
        plain.SetArchiveType(KX2::ARCHIVE_FILE);
        plain.SetKeepComments(size % 2 == 0);
        LoadSetUpAndSave(plain, folder);
    }
    {
        KX2::PropertyStore scrambled(folder + "scrambled.xml");
        scrambled.SetArchiveType(KX2::ARCHIVE_ENCRYPTED);
        scrambled.SetUseAttributes(size % 3 != 0);
        LoadSetUpAndSave(scrambled, folder);
    }
    return 0;
}
