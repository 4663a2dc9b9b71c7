/*
 * Holds a particle's position, motion, size, colour, mesh and child-emitter data. It is plain
 * data, copyable by memcpy, and many current values sit beside a field of the same name with a
 * base prefix.
 */
#pragma once
// One particle: a plain record taken from the kit's pool.
#include <cstdint>

namespace EmberParticles {

class CEmberParticleEmitter;
struct SEmberInstance;

struct SChildEmitter {
    float startTime;  // seconds, the time the child was made
    CEmberParticleEmitter* emitter;
};

// While a record is free, the pool writes its free-list link over the first bytes, so those bytes
// of pos hold no position until it is taken again.
struct SParticle {
    float pos[3];
    float birthOffset[3];
    float birthPoint[3];
    float dir[3];
    float noisePhase;
    float colliderValue;
    float rotation;
    float speed, size, spin, meshSpin, turbulence, windFactor, orbit, attraction, opacity;
    float baseOpacity, birthTime, baseSpeed, baseSpin, baseMeshSpin, baseTurbulence, baseSize,
        baseWeight, baseWindFactor, baseOrbit, baseAttraction, life;
    float scale;
    float gradientColor[4];
    float emitterColor[4];
    float colorBlend;
    const SEmberInstance* meshInstance;
    float meshAxis[3];
    float meshAngle;
    float meshScale;
    uint8_t alive;
    uint8_t colorChosen;
    int frame;
    int childCount;
    int childCapacity;
    SChildEmitter* children;
    SParticle* prev;
    SParticle* next;
};

}  // namespace EmberParticles
