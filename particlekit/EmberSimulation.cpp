// What an emitter does every frame: emit and age (Move), move (Prepare) and
// draw its particles as quads (Render).
#include "particlekit/EmberException.h"
#include "particlekit/EmberParticleEmitter.h"
#include "particlekit/EmberParticleLibrary.h"
#include "particlekit/KitRandom.h"
#include "particlekit/Matrix.h"
#include "particlekit/Noise.h"
#include "particlekit/ParticlePool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace EmberParticles {
namespace {

// Curve and birth times are in frames at this rate. Move, Emit and Age multiply seconds by it, so
// 0.5 s becomes frame 25, and Age divides a frame age by it to get seconds for FrameAt.
constexpr float kFrameRate = 50.0f;
// A damaged rate, point count or nesting of child emitters must not ask for
// billions of records: a layer holds at most this many, the whole kit at most
// kMaxLiveParticles.
constexpr int kMaxLayerParticles = 65536;
constexpr int kMaxLiveParticles = 262144;

float Vary(float a, float b)
{
    const float r = static_cast<float>(RandomSigned());
    if (b > 1.0f)
        return a + ((b - 1.0f) + b * r) * a;
    return a + b * r * a;
}

// Skips the random draw when there is no variation, so zero-variation values stay exact and
// consume no random numbers.
float VaryIf(float a, float b) { return b != 0.0f ? Vary(a, b) : a; }

// Varies the magnitude while keeping the sign, so a spin negated by the random-spin flip stays
// negative.
float SignedVary(float a, float b)
{
    if (b == 0.0f)
        return a;
    return a < 0.0f ? -Vary(-a, b) : Vary(a, b);
}

// Rounds a 0..1 channel to a byte, so 0.5 gives 128. NaN and values at or below zero give 0, and
// anything reaching 255 after scaling gives 255.
unsigned ColourByte(float v)
{
    const float scaled = v * 255.0f + 0.5f;
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255u : static_cast<unsigned>(scaled);
}

}  // namespace

// Keeps the current position and always emits. Age drives child emitters through the six-argument
// form at their parent particle's position instead.
void CEmberParticleEmitter::Move(float time, float dt) { Move(time, dt, m_position[0], m_position[1], m_position[2], 1); }

void CEmberParticleEmitter::Move(float time, float dt, float x, float y, float z, int emit)
{
    m_position[0] = x;
    m_position[1] = y;
    m_position[2] = z;
    // Nothing sets the emitter's direction vector, so it is always (1, 0, 0):
    // yaw -pi/2 and pitch 0 give these rows.
    static const float kDirectionRows[9] = {0, -1, 0, 0, 0, 1, -1, 0, 0};
    std::copy(std::begin(kDirectionRows), std::end(kDirectionRows), m_emissionDirection);
    const float T = time * kFrameRate;
    // Emitter curves are evaluated once per call into m_values, and Emit multiplies each layer
    // curve by its emitter counterpart from here.
    for (int c = 0; c < kEmitterCurves; ++c)
        m_values[c] = m_def->curves[c].Evaluate(T);
    // Emission comes before ageing in each layer, so new particles get their over-life values, at
    // age 0, in the same call.
    for (CEmberLayer& layer : m_layers) {
        Emit(layer, time, dt, emit != 0);
        Age(layer, time, dt);
    }
}

void CEmberParticleEmitter::UpdateOrientation(CEmberLayer& layer)
{
    const SLayerDef& def = *layer.def;
    const float x = def.rotation[0], y = def.rotation[1], z = def.rotation[2];
    layer.hasRotation = x != 0.0f || y != 0.0f || z != 0.0f;
    CEmberParticleEmitter* root = Root();
    if (!layer.hasRotation) {
        std::copy(std::begin(root->m_orientation), std::end(root->m_orientation), layer.orientation);
        return;
    }
    const float cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y), cz = std::cos(z), sz = std::sin(z);
    const float r[9] = {cy * cz, sx * sy * cz - cx * sz, cx * sy * cz + sx * sz,
                        cy * sz, sx * sy * sz + cx * cz, cx * sy * sz - sx * cz,
                        -sy, sx * cy, cx * cy};
    std::copy(std::begin(r), std::end(r), layer.rotation);
    // orientationMode 1 composes with the root orientation and 2 with the emission direction rows;
    // any other mode uses the layer rotation alone.
    const float* other = def.orientationMode == 1 ? root->m_orientation
                         : def.orientationMode == 2 ? root->m_emissionDirection
                                                    : nullptr;
    if (!other) {
        std::copy(std::begin(r), std::end(r), layer.orientation);
        return;
    }
    // Row-major product of r and other: element (i, j) is row i of r dotted with column j of
    // other.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            layer.orientation[i * 3 + j] = r[i * 3] * other[j] + r[i * 3 + 1] * other[3 + j] + r[i * 3 + 2] * other[6 + j];
}

// Picks one particle's spawn point, direction and sprite rotation, written as x, y, z, direction
// x, y, z, rotation. Emit hands these values to the callback before copying them into the
// particle, so the callback can change them. k indexes the particle within an evenly spaced step.
void CEmberParticleEmitter::Spawn(CEmberLayer& layer, int k, float elevationA, float elevationB, float values[7])
{
    const SEmitterDef& e = *m_def;
    const SLayerDef& def = *layer.def;
    const bool spaced = e.shape != 0 && e.evenSpacing;
    bool reverse = e.reverse;
    // When emitting both ways with even spacing, each point gets two particles and odd k is
    // reversed: pointCount 4 gives k from 0 to 7, and k = 5 is point 2 reversed. Without even
    // spacing, each particle flips on a random bit.
    if (e.reverse && e.bothDirections) {
        if (spaced) {
            reverse = (k & 1) != 0;
            k /= 2;
        } else {
            reverse = (RandomBits() & 1) != 0;
        }
    }
    float a = m_values[kEAngle] + m_values[kESpread] * static_cast<float>(RandomSigned()) * 0.5f;
    const float L = m_values[kEShapeSize], f = m_values[kEShapeAngle];
    // Clamped to the layer maximum before it is used as a divisor.
    const int points = static_cast<int>(std::min<uint32_t>(e.pointCount, kMaxLayerParticles));
    float spawn[3] = {m_position[0], m_position[1], m_position[2]};
    // Shape 1 is a segment of half-length L at angle f, centred on the emitter. s in 0..1 maps to
    // t in -1..1, so with 5 points k = 1 gives s = 0.25 and t = -0.5. The emission angle turns by
    // about a quarter turn from the segment.
    if (e.shape == 1) {
        const float s = spaced ? (points < 2 ? 0.0f : static_cast<float>(k) / static_cast<float>(points - 1))
                               : static_cast<float>(Random01());
        const float t = (s - 0.5f) * 2.0f;
        spawn[0] += std::cos(f) * L * t;
        spawn[1] += std::sin(f) * L * t;
        a += f + 1.57075f;
    } else if (e.shape != 0) {
        const float s = spaced ? static_cast<float>(k) / static_cast<float>(points) : static_cast<float>(Random01());
        const float c = s * 6.283f + f;
        spawn[0] += std::cos(c) * L;
        spawn[1] += std::sin(c) * L;
        a += c;
    }
    float rotation;
    // directionMode 2 gives a fixed rotation and mode 0 follows the emission angle, both offset by
    // def.angle in degrees. Other modes pick a random rotation.
    if (def.directionMode == 2)
        rotation = def.angle * 0.0174533f;
    else if (def.directionMode == 0)
        rotation = a + def.angle * 0.0174533f;
    else
        rotation = static_cast<float>(Random01() * 6.283185307179586);
    float dir[3];
    // In 3D the elevation is drawn uniformly between the two elevation curves, in either order,
    // and measured from the opposite pole, so dir is a unit vector around azimuth a.
    if (Is3D()) {
        const float lo = std::min(elevationA, elevationB), hi = std::max(elevationA, elevationB);
        const float el = 3.1415f - (lo + (hi - lo) * static_cast<float>(Random01()));
        dir[0] = std::cos(a) * std::sin(el);
        dir[1] = std::sin(a) * std::sin(el);
        dir[2] = -std::cos(el);
    } else {
        dir[0] = std::cos(a);
        dir[1] = std::sin(a);
        dir[2] = 0;
    }
    if (reverse)
        for (float& d : dir)
            d = -d;
    values[0] = spawn[0];
    values[1] = spawn[1];
    values[2] = spawn[2];
    values[3] = dir[0];
    values[4] = dir[1];
    values[5] = dir[2];
    values[6] = rotation;
}

// Starts every particle with no mesh, axis (0, 0, 1), angle 0 and scale 1, then picks an instance
// entry if the layer has any.
void CEmberParticleEmitter::PickInstance(const SLayerDef& def, SParticle& p)
{
    p.meshInstance = nullptr;
    p.meshAxis[0] = 0;
    p.meshAxis[1] = 0;
    p.meshAxis[2] = 1;
    p.meshAngle = 0;
    p.meshScale = 1;
    const size_t n = def.instances.size();
    if (n == 0)
        return;
    const SInstanceEntry* entry = &def.instances[0];
    // Weighted pick: b = r % total walks the entries, subtracting weights as it goes. With weights
    // 3, 1, 0 and b = 3, entry 0 is skipped (b becomes 0) and entry 1 is picked. The last entry
    // takes whatever is left, and all-zero weights fall back to a uniform pick.
    if (n > 1) {
        uint64_t total = 0;
        for (const SInstanceEntry& e : def.instances)
            total += e.weight;
        const uint32_t r = RandomBits();
        if (total != 0) {
            uint64_t b = r % total;
            entry = &def.instances[n - 1];
            for (size_t i = 0; i + 1 < n; ++i) {
                if (def.instances[i].weight > b) {
                    entry = &def.instances[i];
                    break;
                }
                b -= def.instances[i].weight;
            }
        } else {
            entry = &def.instances[r % n];
        }
    }
    p.meshInstance = entry->instance;
    p.meshScale = entry->scale;
    if (entry->randomOrientation) {
        float axis[3], lengthSq;
        // Rejection sampling keeps the random axis away from zero length before it is normalised.
        do {
            for (float& v : axis)
                v = static_cast<float>(RandomSigned());
            lengthSq = axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2];
        } while (lengthSq < 0.1f);
        const float length = std::sqrt(lengthSq);
        for (int i = 0; i < 3; ++i)
            p.meshAxis[i] = axis[i] / length;
        p.meshAngle = static_cast<float>(Random01() * 6.283185307179586);
    }
}

// Attaches a copy of prototype to particle p, started at time, unless the global live-child count
// has reached its limit. The child array doubles from 2 entries, and the child's Move later
// receives time minus this start time.
void CEmberParticleEmitter::AddChild(SParticle& p, const CEmberParticleEmitter& prototype, float time)
{
    if (s_liveChildren >= kMaxLiveChildren)
        return;
    if (p.childCount == p.childCapacity) {
        const int capacity = p.childCapacity ? p.childCapacity * 2 : 2;
        auto* grown = new SChildEmitter[capacity];
        std::copy(p.children, p.children + p.childCount, grown);
        delete[] p.children;
        p.children = grown;
        p.childCapacity = capacity;
    }
    auto* child = new CEmberParticleEmitter(prototype);
    child->SetParent(this);
    p.children[p.childCount++] = {time, child};
    ++s_liveChildren;
}

// Spawns this call's new particles at the front of the layer list. Each property is the layer
// curve at frame T times the matching emitter value from Move, then varied per particle by its
// variation curve.
void CEmberParticleEmitter::Emit(CEmberLayer& layer, float time, float dt, bool emit)
{
    const SLayerDef& def = *layer.def;
    // Runs before the emitting checks, so particles that are already alive keep a current
    // orientation for BuildQuad.
    if (Is3D())
        UpdateOrientation(layer);
    if (!m_emitting || ((def.flags & kBurst) && layer.burstDone))
        return;
    const float T = time * kFrameRate;
    auto at = [&](int c) { return def.curves[c].Evaluate(T); };
    float life = at(kLLife) * m_values[kELife];
    float rate = at(kLRate) * m_values[kERate];
    const float opacity = at(kLOpacity) * m_values[kEOpacity];
    float spin = at(kLSpin);
    if ((def.flags & kRandomSpin) && spin != 0.0f && (RandomBits() & 1))
        spin = -spin;
    spin *= m_values[kESpin];
    const float meshSpin = at(kLMeshSpin) * m_values[kEMeshSpin];
    const float speed = at(kLSpeed) * m_values[kESpeed];
    const float size = at(kLSize) * m_values[kESize];
    const float turbulence = at(kLTurbulence) * m_values[kETurbulence];
    const float weight = at(kLWeight) * m_values[kEWeight];
    const float orbit = at(kLOrbit) * m_values[kEOrbit];
    const float attraction = at(kLAttraction) * m_values[kEAttraction];
    const float wind = at(kLWind) * m_values[kEWindFactor];
    const float elevationA = at(kLElevationA), elevationB = at(kLElevationB);
    const float lifeVar = at(kLLifeVar), sizeVar = at(kLSizeVar), rateVar = at(kLRateVar), speedVar = at(kLSpeedVar),
                turbulenceVar = at(kLTurbulenceVar), weightVar = at(kLWeightVar), spinVar = at(kLSpinVar),
                meshSpinVar = at(kLMeshSpinVar), windVar = at(kLWindVar);
    // Orbit and attraction vary by their own curves' values.
    const float orbitVar = at(kLOrbit), attractionVar = at(kLAttraction);

    long long n;
    // A burst emits burstSize once and is marked done here, before the emit and life checks below,
    // so a burst call with emit off still uses it up.
    if (def.flags & kBurst) {
        n = def.burstSize;
        layer.burstDone = true;
    } else {
        // Continuous emission carries the fractional part between calls. Rate 30 with dt 0.02
        // gives q = 0.6 and no particle; the next call gives q = 1.2, emits one particle and keeps
        // 0.2. A non-finite or clamped q drops the carry.
        rate = VaryIf(rate, rateVar);
        const float q = dt * rate + layer.remainder;
        const float capped = std::max(-1.0f, std::min(q, static_cast<float>(kMaxLayerParticles)));
        n = std::isfinite(q) ? static_cast<long long>(capped) : 0;
        layer.remainder = std::isfinite(q) && q == capped ? q - static_cast<float>(n) : 0.0f;
    }
    if (!emit || (life == 0.0f && lifeVar == 0.0f) || n <= 0)
        return;
    const SEmitterDef& e = *m_def;
    // With even spacing, every emission step spawns the whole set of points, doubled when emitting
    // both ways, and k tells Spawn which one it is.
    long long perStep = 1;
    if (e.shape != 0 && e.evenSpacing)
        perStep = static_cast<long long>(e.pointCount) * (e.reverse && e.bothDirections ? 2 : 1);
    for (long long i = 0; i < n; ++i) {
        for (long long k = 0; k < perStep; ++k) {
            // Ends the whole call once the layer or the shared pool is full.
            if (layer.count >= kMaxLayerParticles || CParticlePool::Shared().LiveCount() >= kMaxLiveParticles)
                return;
            SParticle* p = CParticlePool::Shared().Take();
            // The record comes from the shared pool and is zeroed, so its child array, flags and
            // prev link start empty.
            std::memset(p, 0, sizeof *p);
            // New particles go at the head, and an empty list also gets its tail here. The tail is
            // therefore the oldest particle, where DrawLayer starts its oldest-to-newest walk.
            p->next = layer.head;
            (layer.head ? layer.head->prev : layer.tail) = p;
            layer.head = p;
            float values[7];
            Spawn(layer, static_cast<int>(k), elevationA, elevationB, values);
            if (m_callback)
                m_callback(values, m_callbackUser);
            ++layer.count;
            for (int a = 0; a < 3; ++a) {
                p->pos[a] = values[a];
                // birthOffset is the spawn offset from the emitter and birthPoint the emitter
                // position. BuildQuad uses them for attachment, and MoveParticles uses them for
                // orbit and attraction.
                p->birthOffset[a] = values[a] - m_position[a];
                p->birthPoint[a] = m_position[a];
                p->dir[a] = values[3 + a];
            }
            p->rotation = values[6];
            p->alive = 1;
            p->colorChosen = 0;
            p->scale = m_values[kEScale];
            // A random phase per particle, so that turbulence noise differs between particles.
            p->noisePhase = static_cast<float>(ClassicRand::Next() & 0x7FFF) * 0.1432f;
            std::copy(std::begin(m_colour), std::end(m_colour), p->emitterColor);
            p->colorBlend = m_values[kEColourBlend];
            p->life = VaryIf(life, lifeVar);
            p->birthTime = T;
            // Under random spin, the sign chosen above survives the variation.
            p->baseSpin = (def.flags & kRandomSpin) ? SignedVary(spin, spinVar) : VaryIf(spin, spinVar);
            p->baseMeshSpin = VaryIf(meshSpin, meshSpinVar);
            p->baseSize = VaryIf(size, sizeVar);
            p->baseSpeed = VaryIf(speed, speedVar);
            p->baseTurbulence = VaryIf(turbulence, turbulenceVar);
            p->baseWeight = VaryIf(weight, weightVar);
            p->baseWindFactor = VaryIf(wind, windVar);
            p->baseOrbit = VaryIf(orbit, orbitVar);
            p->baseAttraction = VaryIf(attraction, attractionVar);
            p->baseOpacity = opacity;
            PickInstance(def, *p);
            // Children with childMoment 0 start with the particle; those with childMoment 1 start
            // at its death in Age.
            for (const auto& child : def.children)
                if (child->GetDef().childMoment == 0)
                    AddChild(*p, *child, time);
        }
    }
}

// Updates each particle's life-dependent values, marks a particle dead once its life fraction
// reaches 1, and hands dead particles to ReleaseParticle once their children have finished. Ages
// are in frames: age = T - birthTime, in the same units as life.
void CEmberParticleEmitter::Age(CEmberLayer& layer, float time, float dt)
{
    const SLayerDef& def = *layer.def;
    const float T = time * kFrameRate;
    // Immortal layers never die and evaluate every over-life curve at 0; their gradient still
    // follows the life fraction.
    const bool immortal = (def.flags & kImmortal) != 0;
    const bool is3D = Is3D() != 0;
    SParticle* next = nullptr;
    for (SParticle* p = layer.head; p; p = next) {
        next = p->next;
        const float age = T - p->birthTime;
        // A life of 0 (with or without variation) ends at once instead of dividing by zero.
        const float lifeFraction = p->life > 0.0f ? age / p->life : 1.0f;
        float o = 0.0f;
        if (!immortal) {
            o = lifeFraction;
            if (!(o < 1.0f)) {
                // On the first call past the end, children stop emitting, death children are added
                // and the particle is marked dead. It stays in the list without being drawn, so
                // its children keep being moved and drawn.
                if (p->alive) {
                    for (int i = 0; i < p->childCount; ++i)
                        p->children[i].emitter->SetEmitting(false);
                    for (const auto& child : def.children)
                        if (child->GetDef().childMoment == 1)
                            AddChild(*p, *child, time);
                    p->alive = 0;
                } else {
                    // Released only when no child started within the last 0.1 s and no child has
                    // particles left, so a death child added this call gets at least 0.1 s to
                    // emit.
                    bool keep = false;
                    for (int i = 0; i < p->childCount && !keep; ++i)
                        keep = time - p->children[i].startTime < 0.1f || p->children[i].emitter->HasParticles();
                    if (!keep) {
                        ReleaseParticle(layer, p);
                        continue;
                    }
                }
            }
        }
        auto over = [&](int c) { return def.curves[c].Evaluate(o); };
        // A random gradient colour is chosen once per particle; otherwise the colour tracks the
        // life fraction on every call.
        if (def.gradient.random) {
            if (!p->colorChosen)
                def.gradient.Evaluate(static_cast<float>(Random01()), p->gradientColor);
        } else {
            def.gradient.Evaluate(lifeFraction, p->gradientColor);
        }
        p->colorChosen = 1;
        p->speed = p->baseSpeed * over(kLSpeedOverLife);
        p->spin = p->baseSpin * over(kLSpinOverLife);
        p->meshSpin = p->baseMeshSpin * over(kLMeshSpinOverLife);
        p->turbulence = p->baseTurbulence * over(kLTurbulenceOverLife);
        p->windFactor = p->baseWindFactor * over(kLWindOverLife);
        p->opacity = p->baseOpacity * over(kLOpacityOverLife);
        p->orbit = p->baseOrbit * over(kLOrbitOverLife);
        p->attraction = p->baseAttraction * over(kLAttractionOverLife);
        p->size = p->baseSize * over(kLSizeOverLife) * p->scale;
        // FrameAt receives the age in seconds.
        p->frame = def.shape && def.shape->frames.size() > 1 ? def.shape->FrameAt(age / kFrameRate) : 0;
        const float w = p->baseWeight * over(kLWeightOverLife);
        // Weight accumulates into the direction on each call, along negative z in 3D and positive
        // y in 2D. dir is not renormalised, so velocity grows with it.
        if (is3D)
            p->dir[2] -= w * age;
        else
            p->dir[1] += w * age;
        // Children follow their parent particle's position, with times measured from their own
        // start.
        for (int i = 0; i < p->childCount; ++i)
            p->children[i].emitter->Move(time - p->children[i].startTime, dt, p->pos[0], p->pos[1], p->pos[2], 1);
    }
}

// Moves all particles one step, using the speeds, spins and factors that Move set for the same
// frame.
void CEmberParticleEmitter::Prepare(float time, float dt)
{
    for (CEmberLayer& layer : m_layers)
        MoveParticles(layer, time, dt);
}

// Moves p through dt while letting colliders change its path. Colliders come from the prototype
// when sharing is on, and otherwise from this emitter plus the prototype. Each round gives every
// collider except the last one hit a copy of the state. The earliest reported hit wins, its
// position, velocity and direction are taken, and the time up to it is used up. Whatever time
// remains moves p in a straight line.
void CEmberParticleEmitter::CollideStep(CEmberLayer&, SParticle& p, float time, float dt, int index, const float velocity[3])
{
    std::vector<IEmberCollider*> colliders;
    const std::vector<IEmberCollider*>& own = m_sharesColliders && m_prototype ? m_prototype->m_colliders : m_colliders;
    colliders = own;
    if (m_prototype && &m_prototype->m_colliders != &own)
        colliders.insert(colliders.end(), m_prototype->m_colliders.begin(), m_prototype->m_colliders.end());
    // Velocity is scaled by the particle's scale, as in the collider-free path.
    float vel[3] = {velocity[0] * p.scale, velocity[1] * p.scale, velocity[2] * p.scale};
    float remaining = dt;
    IEmberCollider* last = nullptr;
    // Colliders that keep reporting a hit at no time must not hold the step forever.
    for (int round = 0; round < 16 && remaining > 0.0f; ++round) {
        IEmberCollider* best = nullptr;
        float bestTime = 0, bestPos[3], bestVel[3], bestDir[3];
        for (IEmberCollider* collider : colliders) {
            if (collider == last)
                continue;
            float pos[3], v[3], dir[3], hit = 0;
            std::copy(p.pos, p.pos + 3, pos);
            std::copy(vel, vel + 3, v);
            std::copy(p.dir, p.dir + 3, dir);
            if (!collider->Collide(time, pos, v, dir, remaining, p.size, p.colliderValue, index, &hit))
                continue;
            if (!best || hit < bestTime) {
                best = collider;
                bestTime = hit;
                std::copy(pos, pos + 3, bestPos);
                std::copy(v, v + 3, bestVel);
                std::copy(dir, dir + 3, bestDir);
            }
        }
        if (!best)
            break;
        // Hit times outside 0..remaining are clamped, so a negative hit uses no time and a late
        // one ends the step.
        remaining -= std::max(0.0f, std::min(bestTime, remaining));
        std::copy(bestPos, bestPos + 3, p.pos);
        std::copy(bestVel, bestVel + 3, vel);
        std::copy(bestDir, bestDir + 3, p.dir);
        last = best;
    }
    for (int a = 0; a < 3; ++a)
        p.pos[a] += vel[a] * remaining;
}

// Applies turbulence, velocity, collisions, orbit, attraction and spin to each particle of the
// layer, then steps the particle's children. index is the particle's place in the list and is
// passed to colliders.
void CEmberParticleEmitter::MoveParticles(CEmberLayer& layer, float time, float dt)
{
    const SLayerDef& def = *layer.def;
    const float T = time * kFrameRate, DT = dt * kFrameRate;
    const bool is3D = Is3D() != 0;
    const bool hasColliders = !m_colliders.empty() || (m_prototype && !m_prototype->m_colliders.empty());
    int index = 0;
    for (SParticle* p = layer.head; p; p = p->next, ++index) {
        float noise[3] = {};
        if (p->turbulence != 0.0f) {
            // Noise is the integral of a noise track over this frame's window. The three axes read
            // the track at offsets 0, 450 and 940 so that they do not move together.
            const float amp = p->turbulence * 0.01f;
            const float g = p->noisePhase + T * 0.05f, h = DT * 0.05f;
            noise[0] = NoiseIntegral(g, g + h) * amp;
            noise[1] = NoiseIntegral(g + 450.0f, g + 450.0f + h) * amp;
            noise[2] = is3D ? NoiseIntegral(g + 940.0f, g + 940.0f + h) * amp : 0.0f;
        }
        float v[3];
        for (int a = 0; a < 3; ++a)
            v[a] = p->speed * p->dir[a] + m_wind[a] * p->windFactor;
        if (hasColliders) {
            CollideStep(layer, *p, time, dt, index, v);
        } else {
            // Without colliders, noise stretches or shrinks the time step per axis: pos += (dt +
            // noise) * scale * v.
            for (int a = 0; a < 3; ++a)
                p->pos[a] += (dt + noise[a]) * p->scale * v[a];
        }
        // Orbit turns the particle about its birth point in the XY plane by dt * orbit radians,
        // and the sprite turns with it unless orientationMode is 1. Attraction scales the offset
        // by 1 - dt * attraction, so attraction 2 with dt 0.02 shrinks it to 0.96.
        if (p->orbit != 0.0f || p->attraction != 0.0f) {
            float dx = p->pos[0] - p->birthPoint[0], dy = p->pos[1] - p->birthPoint[1];
            if (p->orbit != 0.0f) {
                const float b = dt * p->orbit;
                const float c = std::cos(b), s = std::sin(b);
                const float rx = c * dx - s * dy, ry = c * dy + s * dx;
                dx = rx;
                dy = ry;
                if (def.orientationMode != 1)
                    p->rotation += b;
            }
            if (p->attraction != 0.0f) {
                dx *= 1.0f - dt * p->attraction;
                dy *= 1.0f - dt * p->attraction;
            }
            p->pos[0] = p->birthPoint[0] + dx;
            p->pos[1] = p->birthPoint[1] + dy;
        }
        p->rotation += dt * p->spin;
        p->meshAngle += dt * p->meshSpin;
        for (int i = 0; i < p->childCount; ++i)
            p->children[i].emitter->Prepare(time - p->children[i].startTime, dt);
    }
}

// Draws every layer and returns the number of quads built, children's included. maxParticles below
// 0 means no limit, and 0 draws nothing.
int CEmberParticleEmitter::Render(int maxParticles, int randomSubset)
{
    int drawn = 0;
    for (CEmberLayer& layer : m_layers)
        drawn += DrawLayer(layer, maxParticles, randomSubset);
    return drawn;
}

// Writes one particle's quad into out as four 7-float vertices: x, y, z, 1, packed colour bits, u,
// v. This matches the 28-byte vertex and 112-byte quad that the library sizes for.
void CEmberParticleEmitter::BuildQuad(CEmberLayer& layer, const SParticle& p, float* out, EmberGraphics::IDevice* device)
{
    const SLayerDef& def = *layer.def;
    CEmberParticleEmitter* root = Root();
    float colour[4];
    // Blend values of 0 and 1 take one colour exactly; values in between mix gradient and emitter
    // colour linearly.
    for (int c = 0; c < 4; ++c) {
        const float blend = p.colorBlend;
        colour[c] = blend == 0.0f ? p.gradientColor[c]
                    : blend == 1.0f ? p.emitterColor[c]
                                    : (1.0f - blend) * p.gradientColor[c] + blend * p.emitterColor[c];
    }
    const unsigned r = ColourByte(colour[0]), g = ColourByte(colour[1]), b = ColourByte(colour[2]);
    const unsigned a = ColourByte(p.opacity * colour[3]);
    // RGBA devices get r in the low byte and other devices get b there: red 255 at alpha 128 packs
    // as 0x800000FF or 0x80FF0000.
    const uint32_t packed = device->IsColorRGBA() ? (a << 24) + (b << 16) + (g << 8) + r : (a << 24) + (r << 16) + (g << 8) + b;

    float pos[3];
    // Attachment 0 keeps the free position. Attachment 1 places the particle at the emitter's
    // current position plus its birth offset, so it rides with the emitter; values between mix the
    // two.
    const float attach = def.attachment;
    for (int i = 0; i < 3; ++i) {
        const float attached = m_position[i] + p.birthOffset[i];
        pos[i] = attach == 0.0f ? p.pos[i] : attach == 1.0f ? attached : p.pos[i] + attach * (attached - p.pos[i]);
    }
    const float hw = layer.frameWidth * p.size, hh = layer.frameHeight * p.size;
    float U[3], V[3];
    // Spatial quads lie in the first two orientation rows and spin about the third; other quads
    // spin in the XY plane. hw and hh are half extents: frame size times particle size.
    const bool spatial = Is3D() && (def.orientationMode == 1 || layer.hasRotation);
    if (spatial) {
        const float* A = layer.orientation;
        const float* B = layer.orientation + 3;
        const float* axis = layer.orientation + 6;
        if (p.rotation == 0.0f) {
            std::copy(A, A + 3, U);
            std::copy(B, B + 3, V);
        } else {
            float m[12];
            MatrixFromQuaternion(QuaternionFromAxisAngle(p.rotation, axis[0], axis[1], axis[2]), m);
            for (int j = 0; j < 3; ++j) {
                U[j] = A[0] * m[j] + A[1] * m[4 + j] + A[2] * m[8 + j];
                V[j] = B[0] * m[j] + B[1] * m[4 + j] + B[2] * m[8 + j];
            }
        }
        for (int j = 0; j < 3; ++j) {
            U[j] *= hw;
            V[j] *= hh;
        }
    } else {
        const float c = std::cos(p.rotation), s = std::sin(p.rotation);
        U[0] = hw * c;
        U[1] = hw * s;
        U[2] = 0;
        V[0] = -hh * s;
        V[1] = hh * c;
        V[2] = 0;
    }
    float centre[3];
    for (int j = 0; j < 3; ++j)
        centre[j] = pos[j] - def.pivot[0] * U[j] - def.pivot[1] * V[j];
    static const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const float us[4] = {layer.u0, layer.u1, layer.u1, layer.u0};
    const float vs[4] = {layer.v0, layer.v0, layer.v1, layer.v1};
    const float* offset = root->m_offset;
    // Corners go (-,-), (+,-), (+,+), (-,+) with matching u and v, each scaled by m_scale and
    // offset by the root's offset. The root transform, a row-major 3x4 matrix, applies only to
    // non-spatial quads.
    for (int corner = 0; corner < 4; ++corner) {
        float xyz[3];
        for (int j = 0; j < 3; ++j)
            xyz[j] = m_scale * (centre[j] + signs[corner][0] * U[j] + signs[corner][1] * V[j]) + offset[j];
        if (!spatial && !root->m_transformIdentity) {
            const float* t = root->m_transform;
            float moved[3];
            for (int row = 0; row < 3; ++row)
                moved[row] = t[row * 4] * xyz[0] + t[row * 4 + 1] * xyz[1] + t[row * 4 + 2] * xyz[2] + t[row * 4 + 3];
            std::copy(moved, moved + 3, xyz);
        }
        float* v = out + corner * 7;
        v[0] = xyz[0];
        v[1] = xyz[1];
        v[2] = xyz[2];
        v[3] = 1.0f;
        std::memcpy(&v[4], &packed, 4);
        v[5] = us[corner];
        v[6] = vs[corner];
    }
    if (spatial && p.meshInstance) {
        float world[12];
        MatrixFromQuaternion(QuaternionFromAxisAngle(p.meshAngle, p.meshAxis[0], p.meshAxis[1], p.meshAxis[2]), world);
        const float* s = p.meshInstance->scale;
        ScaleMatrix(world, p.meshScale * s[0], p.meshScale * s[1], p.meshScale * s[2], 1.0f);
        for (int row = 0; row < 3; ++row)
            world[row * 4 + 3] = m_scale * centre[row] + offset[row];
        device->SetWorldMatrix(world);
        const float zeros[12] = {};
        device->SetWorldMatrix(zeros);
    }
}

// Renders the layer's children first, then batches this layer's visible particles into the
// library's staging array and draws them in chunks. With M >= 1, each child gets a share of M in
// proportion to its particle count: M = 100, total 400 and a child of 60 give 15. A share of 0
// skips the child.
int CEmberParticleEmitter::DrawLayer(CEmberLayer& layer, int maxParticles, int randomSubset)
{
    const SLayerDef& def = *layer.def;
    EmberGraphics::IDevice* device = m_library ? m_library->GetDevice() : nullptr;
    if (!layer.head || maxParticles == 0 || !device || !m_library->GetQuadArray())
        return 0;
    const int M = maxParticles;
    long long total = layer.count;
    if (M >= 1)
        for (SParticle* p = layer.head; p; p = p->next)
            for (int i = 0; i < p->childCount; ++i)
                total += p->children[i].emitter->GetNumParticles();
    int drawn = 0;
    if (!def.children.empty()) {
        for (SParticle* p = layer.head; p; p = p->next) {
            for (int i = 0; i < p->childCount; ++i) {
                CEmberParticleEmitter* child = p->children[i].emitter;
                if (M < 0) {
                    drawn += child->Render(-1, randomSubset);
                } else {
                    const long long share = total > 0 ? static_cast<long long>(M) * child->GetNumParticles() / total : 0;
                    if (share > 0)
                        drawn += child->Render(static_cast<int>(share), randomSubset);
                }
            }
        }
    }
    // u flips for mirrorH, and v flips when mirrorV differs from the 3D flag, so an unmirrored 3D
    // layer starts v at 1. Layers without frames use a 64 by 64 quad.
    layer.u0 = def.mirrorH ? 1.0f : 0.0f;
    layer.u1 = def.mirrorH ? 0.0f : 1.0f;
    const bool vertical = def.mirrorV == (Is3D() != 0);
    layer.v0 = vertical ? 0.0f : 1.0f;
    layer.v1 = vertical ? 1.0f : 0.0f;
    const bool hasFrames = def.shape && !def.shape->frames.empty();
    layer.frameWidth = hasFrames ? def.shape->frames[0].width : 64.0f;
    layer.frameHeight = hasFrames ? def.shape->frames[0].height : 64.0f;
    device->SetRenderState(0, 1);
    device->SetBlendMode(def.sourceAlpha ? 4 : 1, def.additive ? 1 : 5);

    // newestFirst, ignored for additive layers, walks from the head. Otherwise drawing goes from
    // the tail or the chosen start towards newer particles.
    const bool newestFirst = def.newestFirst && !def.additive;
    SParticle* start = layer.tail;
    if (newestFirst) {
        start = layer.head;
    } else if (M >= 1 && !randomSubset) {
        // From the (M + 1)-th newest towards the newest, which is left out.
        SParticle* p = layer.head;
        for (int i = 0; i < M && p; ++i)
            p = p->next;
        start = p ? p : layer.tail;
    }
    unsigned char* staging = m_library->GetQuadArray();
    const int maxQuads = m_library->GetMaxQuads();
    int pending = 0;
    // Copies the pending quads to the shared vertex buffer and draws them; a negative copy result
    // throws.
    auto flush = [&] {
        if (pending == 0)
            return;
        const int copied = m_library->GetQuadBuffer()->CopyData(staging, 0, pending * CEmberParticleLibrary::kQuadBytes, 1);
        if (copied < 0)
            throw EmberGraphics::CEmberGraphicsException("Can't copy data to particles vertex buffer", copied);
        device->RenderQuads2(m_library->GetQuadBuffer(), 0, pending, 0);
        pending = 0;
    };
    int selected = 0;
    int lastFrame = -1;
    int built = 0;
    for (SParticle* p = start; p; p = newestFirst ? p->next : p->prev) {
        if (M >= 1) {
            bool take;
            // A random subset keeps each particle with a chance of about M / count when the layer
            // holds more than M. The quota counts particles before the opacity and alive checks,
            // so hidden or dead particles use it up.
            if (randomSubset)
                take = layer.count <= M || static_cast<int>(RandomBits() % static_cast<uint32_t>(layer.count)) < M;
            else
                take = selected < M;
            if (!take)
                continue;
            ++selected;
        }
        if (!(p->opacity > 0.01f) || !p->alive)
            continue;
        // Each batch draws with one texture, so a change of frame flushes first. Frames outside
        // the shape's list set a null texture.
        if (p->frame != lastFrame) {
            flush();
            lastFrame = p->frame;
            EmberGraphics::ITexture* texture = nullptr;
            if (def.shape && p->frame >= 0 && static_cast<size_t>(p->frame) < def.shape->frames.size())
                texture = def.shape->frames[static_cast<size_t>(p->frame)].texture;
            device->SetTexture(0, texture);
        }
        BuildQuad(layer, *p, reinterpret_cast<float*>(staging + pending * CEmberParticleLibrary::kQuadBytes), device);
        ++pending;
        ++built;
        // The staging array holds maxQuads quads, so a full batch is drawn before the loop
        // continues.
        if (pending == maxQuads)
            flush();
    }
    flush();
    return built + drawn;
}

}  // namespace EmberParticles
