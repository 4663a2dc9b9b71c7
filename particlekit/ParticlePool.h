#pragma once
// Particle records come in blocks of 64 and are reused most recently released
// first, so the simulation never allocates per particle.
#include "particlekit/Particle.h"

#include <cstddef>

namespace EmberParticles {

class CParticlePool {
public:
    static constexpr int kBlockSize = 64;

    CParticlePool() = default;
    ~CParticlePool();
    CParticlePool(const CParticlePool&) = delete;
    CParticlePool& operator=(const CParticlePool&) = delete;

    SParticle* Take();
    void GiveBack(SParticle* record);
    int BlockCount() const { return m_blockCount; }
    int LiveCount() const { return m_live; }

    static CParticlePool& Shared();

private:
    void Push(SParticle* record);

    struct Block {
        Block* link;
        SParticle records[kBlockSize];
    };
    Block* m_blocks = nullptr;
    SParticle* m_free = nullptr;
    int m_blockCount = 0;
    int m_live = 0;
};

}  // namespace EmberParticles
