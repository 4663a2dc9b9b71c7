#pragma once

#include <boost/shared_ptr.hpp>

#include "engine/io/MemoryBuffer.h"
#include "particlekit/EmberFileIO.h"

namespace KX2 {

// The kit's input stream over an effect file already in memory; made on the
// stack for one load, since the kit reads the whole file at once.
class EmberMemFile : public EmberParticles::IEmberFileIO {
public:
    explicit EmberMemFile(const boost::shared_ptr<MemoryBuffer_t<unsigned char>>& buffer);

    // At most the bytes left: a short read is how the kit learns that a
    // damaged file ends early.
    int Read(void* dst, int count) override;
    int Write(const void* src, int count) override;
    // Origin 2 counts back from the end: the position becomes size - offset.
    int Seek(int offset, int origin) override;
    int Tell() override { return m_Position; }

private:
    boost::shared_ptr<MemoryBuffer_t<unsigned char>> m_Buffer;
    int m_Position = 0;
};

}  // namespace KX2
