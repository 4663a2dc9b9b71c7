/*
 * Implements the emitter's bookkeeping outside the simulation: building and copying layer state,
 * releasing particles along with the child emitters they carry, and the setters and queries the
 * engine calls. Each layer keeps its particles in a doubly linked list and returns them to the
 * shared pool when they are released. Each particle owns its child emitters, which are counted in
 * the kit-wide s_liveChildren. Counting and rotation recurse into those children, so they cover
 * the whole tree. A copy borrows its prototype's definition records but builds its own layer
 * state, with each layer pointing back at the copy.
 */
#include "particlekit/EmberParticleEmitter.h"

#include "particlekit/EmberFile.h"
#include "particlekit/ParticlePool.h"

namespace EmberParticles {

// ReleaseParticle lowers this by each released particle's childCount.
int CEmberParticleEmitter::s_liveChildren = 0;

// A prototype owns its record, and m_def points into it. This works only because m_ownDef is
// declared before m_def and so is initialised first.
CEmberParticleEmitter::CEmberParticleEmitter(CEmberParticleLibrary* library, CEmberFile* file)
    : m_ownDef(std::make_unique<SEmitterDef>()), m_def(m_ownDef.get()), m_library(library), m_file(file)
{
}

// m_ownDef stays empty, so a copy only borrows the prototype's record and layer definitions
// through m_def and must not outlive the prototype.
CEmberParticleEmitter::CEmberParticleEmitter(const CEmberParticleEmitter& prototype)
    : IEmberParticleEmitter(),
      m_def(prototype.m_def),
      m_scale(prototype.m_scale),
      m_sharesColliders(true),
      m_callback(prototype.m_callback),
      m_callbackUser(prototype.m_callbackUser),
      m_userData(prototype.m_userData),
      m_parent(prototype.m_parent),
      m_prototype(&prototype),
      m_library(prototype.m_library),
      m_file(prototype.m_file),
      m_ownerLayer(prototype.m_ownerLayer)
{
    std::copy(std::begin(prototype.m_values), std::end(prototype.m_values), m_values);
    std::copy(std::begin(prototype.m_position), std::end(prototype.m_position), m_position);
    std::copy(std::begin(prototype.m_orientation), std::end(prototype.m_orientation), m_orientation);
    std::copy(std::begin(prototype.m_emissionDirection), std::end(prototype.m_emissionDirection), m_emissionDirection);
    std::copy(std::begin(prototype.m_transform), std::end(prototype.m_transform), m_transform);
    m_transformIdentity = prototype.m_transformIdentity;
    std::copy(std::begin(prototype.m_offset), std::end(prototype.m_offset), m_offset);
    std::copy(std::begin(prototype.m_wind), std::end(prototype.m_wind), m_wind);
    std::copy(std::begin(prototype.m_colour), std::end(prototype.m_colour), m_colour);
    // Layers keep the shared definition but start with no particles. Their emitter is set to this,
    // so particles belong to the copy, not the prototype.
    for (const CEmberLayer& layer : prototype.m_layers) {
        CEmberLayer copy;
        copy.def = layer.def;
        copy.emitter = this;
        m_layers.push_back(copy);
    }
}

// Deletes every particle's child emitters and returns the particles to the pool before the layers
// are destroyed.
CEmberParticleEmitter::~CEmberParticleEmitter() { ClearParticles(); }

// Rebuilds the layer state with one CEmberLayer per layer definition in the record, then takes the
// record's colour and wind. The layers hold raw pointers into m_def->layers, so the record must
// outlive them.
void CEmberParticleEmitter::BindLayers()
{
    m_layers.clear();
    for (const auto& def : m_def->layers) {
        CEmberLayer layer;
        layer.def = def.get();
        layer.emitter = this;
        m_layers.push_back(layer);
    }
    std::copy(std::begin(m_def->colour), std::end(m_def->colour), m_colour);
    m_wind[0] = m_def->wind[0];
    m_wind[1] = m_def->wind[1];
    // The record stores only two wind components, so z starts at zero.
    m_wind[2] = 0;
}

// Deletes the particle's child emitters and their array, unlinks the particle from the layer list
// and returns it to the shared pool. It works for a particle anywhere in the list.
void CEmberParticleEmitter::ReleaseParticle(CEmberLayer& layer, SParticle* p)
{
    for (int i = 0; i < p->childCount; ++i)
        delete p->children[i].emitter;
    s_liveChildren -= p->childCount;
    delete[] p->children;
    (p->prev ? p->prev->next : layer.head) = p->next;
    (p->next ? p->next->prev : layer.tail) = p->prev;
    CParticlePool::Shared().GiveBack(p);
    --layer.count;
}

void CEmberParticleEmitter::ClearParticles()
{
    for (CEmberLayer& layer : m_layers) {
        while (layer.head)
            ReleaseParticle(layer, layer.head);
        // Resetting the burst flag and the remainder lets the next emission start as it would for
        // a fresh layer.
        layer.burstDone = false;
        layer.remainder = 0;
        layer.count = 0;
    }
}

// Follows parent links to the topmost emitter; Is3D takes the 3D setting from that root, so
// children match it.
CEmberParticleEmitter* CEmberParticleEmitter::Root()
{
    CEmberParticleEmitter* e = this;
    while (e->m_parent)
        e = e->m_parent;
    return e;
}

int CEmberParticleEmitter::Is3D() { return Root()->m_def->is3D ? 1 : 0; }

// Returns null when the record's hasName flag is false, whatever the string holds.
const char* CEmberParticleEmitter::GetName() { return m_def->hasName ? m_def->name.c_str() : nullptr; }

// Takes the 3x3 part of a row-major 3x4 matrix and skips the fourth column; for example, row 1,
// column 2 comes from matrix[6]. Every child emitter of every live particle receives the same
// matrix.
void CEmberParticleEmitter::SetRotation(const float* matrix)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m_orientation[r * 3 + c] = matrix[r * 4 + c];
    for (CEmberLayer& layer : m_layers)
        for (SParticle* p = layer.head; p; p = p->next)
            for (int i = 0; i < p->childCount; ++i)
                p->children[i].emitter->SetRotation(matrix);
}

// Copies all twelve values and records whether they equal the identity exactly; any single
// difference clears m_transformIdentity.
void CEmberParticleEmitter::SetTransform(const float* matrix)
{
    static const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    m_transformIdentity = true;
    for (int i = 0; i < 12; ++i) {
        m_transform[i] = matrix[i];
        if (matrix[i] != identity[i])
            m_transformIdentity = false;
    }
}

void CEmberParticleEmitter::SetWind(float x, float y, float z)
{
    m_wind[0] = x;
    m_wind[1] = y;
    m_wind[2] = z;
}

void CEmberParticleEmitter::GetWind(float* x, float* y, float* z)
{
    *x = m_wind[0];
    *y = m_wind[1];
    *z = m_wind[2];
}

void CEmberParticleEmitter::SetColor(float r, float g, float b, float a)
{
    m_colour[0] = r;
    m_colour[1] = g;
    m_colour[2] = b;
    m_colour[3] = a;
}

void CEmberParticleEmitter::GetColor(float* r, float* g, float* b, float* a)
{
    *r = m_colour[0];
    *g = m_colour[1];
    *b = m_colour[2];
    *a = m_colour[3];
}

int CEmberParticleEmitter::HasParticles()
{
    for (const CEmberLayer& layer : m_layers)
        if (layer.head)
            return 1;
    return 0;
}

// Adds this emitter's per-layer counts to the counts of every child emitter carried by a live
// particle, recursing through the tree.
int CEmberParticleEmitter::GetNumParticles()
{
    int total = 0;
    for (CEmberLayer& layer : m_layers) {
        total += layer.count;
        for (SParticle* p = layer.head; p; p = p->next)
            for (int i = 0; i < p->childCount; ++i)
                total += p->children[i].emitter->GetNumParticles();
    }
    return total;
}

void CEmberParticleEmitter::AddCollider(IEmberCollider* collider)
{
    // A copy shares its prototype's list until it adds one of its own.
    if (m_sharesColliders) {
        m_colliders.clear();
        m_sharesColliders = false;
    }
    // Reserves eight slots on first use; after that the vector grows by its own rule.
    if (m_colliders.capacity() == 0)
        m_colliders.reserve(8);
    m_colliders.push_back(collider);
}

void CEmberParticleEmitter::SetOffset(float x, float y, float z)
{
    m_offset[0] = x;
    m_offset[1] = y;
    m_offset[2] = z;
}

void CEmberParticleEmitter::GetOffset(float* x, float* y, float* z)
{
    *x = m_offset[0];
    *y = m_offset[1];
    *z = m_offset[2];
}

void CEmberParticleEmitter::SetSpawnCallback(EmberSpawnCallback callback, void* user)
{
    m_callback = callback;
    m_callbackUser = user;
}

// Returns 1 as soon as any layer's definition has the kImmortal flag.
int CEmberParticleEmitter::HasInfiniteLayers()
{
    for (const CEmberLayer& layer : m_layers)
        if (layer.def->flags & kImmortal)
            return 1;
    return 0;
}

}  // namespace EmberParticles
