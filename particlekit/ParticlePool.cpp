/*
 * Hands out particle records from blocks of 64 through a free list threaded through the released
 * records themselves. Take allocates a block only when the list is empty, and GiveBack pushes the
 * record back so it is the next one taken. Blocks are freed only in the destructor, so record
 * pointers stay valid for the pool's life.
 */
#include "particlekit/ParticlePool.h"

#include <cstring>
#include <type_traits>

namespace EmberParticles {

static_assert(std::is_trivially_copyable<SParticle>::value, "free records hold a link in their first word");

namespace {
SParticle* NextFree(SParticle* record)
{
    SParticle* next;
    // Reads the link through memcpy because the memory is typed as SParticle, not as a pointer.
    std::memcpy(&next, static_cast<const void*>(record), sizeof next);
    return next;
}
void SetNextFree(SParticle* record, SParticle* next) { std::memcpy(static_cast<void*>(record), &next, sizeof next); }
}  // namespace

CParticlePool::~CParticlePool()
{
    while (m_blocks) {
        Block* link = m_blocks->link;
        delete m_blocks;
        m_blocks = link;
    }
}

SParticle* CParticlePool::Take()
{
    if (!m_free) {
        Block* block = new Block;
        block->link = m_blocks;
        m_blocks = block;
        ++m_blockCount;
        // Pushing in reverse leaves records[0] on top, so a new block is handed out in array
        // order.
        for (int i = kBlockSize - 1; i >= 0; --i)
            Push(&block->records[i]);
    }
    SParticle* record = m_free;
    m_free = NextFree(record);
    ++m_live;
    return record;
}

void CParticlePool::GiveBack(SParticle* record)
{
    Push(record);
    --m_live;
}

void CParticlePool::Push(SParticle* record)
{
    SetNextFree(record, m_free);
    m_free = record;
}

CParticlePool& CParticlePool::Shared()
{
    static CParticlePool pool;
    return pool;
}

}  // namespace EmberParticles
