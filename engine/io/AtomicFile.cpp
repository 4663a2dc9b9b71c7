#include "engine/io/AtomicFile.h"

#include "platform/system/System.h"

namespace KX2 {

bool WriteFileAtomically(const std::string& path, const std::string& bytes)
{
    return kxsys::ReplaceFile(path, bytes);
}

}  // namespace KX2
