/*
 * Evaluates the kit's animation data and loads mesh geometry. Curves and gradients interpolate
 * between the pair of keys around a sample and hold the end values outside them. Shapes map a
 * particle's age to a frame index. Geometry objects read their vertex, face and mapping-channel
 * arrays, and the validity checks that run afterwards let mesh building index those arrays
 * directly.
 */
#include "particlekit/EmberData.h"

#include "particlekit/Archive.h"
#include "particlekit/CountedString.h"
#include "particlekit/EmberGraphics.h"

#include <cmath>

namespace EmberParticles {

float SCurve::Evaluate(float x) const
{
    const size_t n = keys.size();
    if (n == 0)
        return 0.0f;
    if (n == 1 || x <= keys.front().time)
        return keys.front().value;
    if (x >= keys.back().time)
        return keys.back().value;
    // The search stops at the last pair, so i + 1 is always a valid key. With keys (0,0) and
    // (1,10), x = 0.25 gives 2.5 linearly, or 1.5625 with the smoothstep below.
    size_t i = 0;
    while (i + 2 < n && keys[i + 1].time <= x)
        ++i;
    const SCurveKey& a = keys[i];
    const SCurveKey& b = keys[i + 1];
    const float span = b.time - a.time;
    float u = span > 0.0f ? (x - a.time) / span : 0.0f;
    if (smooth)
        u = (3.0f - 2.0f * u) * u * u;
    return a.value + (b.value - a.value) * u;
}

void SGradient::Evaluate(float x, float out[4]) const
{
    if (keys.empty()) {
        out[0] = out[1] = out[2] = out[3] = 0.0f;
        return;
    }
    const SGradientKey* result = &keys.front();
    if (keys.size() > 1 && x > keys.front().time) {
        const float first = keys.front().time, last = keys.back().time;
        // Repeating scales x by the count and wraps it into the key span: with keys at 0 and 1 and
        // repeat 3, x = 0.5 becomes 1.5 and wraps to 0.5.
        if (repeat > 1) {
            // Equal first and last times would divide by zero: the first colour stands.
            x = last > first ? std::fmod(x * static_cast<float>(repeat), last - first) + first : first;
        }
        // Without repeating, samples past the last key hold its colour; a wrapped sample landing
        // on the first time falls through to the first colour.
        if (x >= last && repeat <= 1) {
            result = &keys.back();
        } else if (x > first) {
            size_t i = 0;
            while (i + 2 < keys.size() && keys[i + 1].time <= x)
                ++i;
            const SGradientKey& a = keys[i];
            const SGradientKey& b = keys[i + 1];
            const float span = b.time - a.time;
            const float u = span > 0.0f ? std::min(1.0f, (x - a.time) / span) : 1.0f;
            for (int c = 0; c < 4; ++c)
                out[c] = a.rgba[c] + (b.rgba[c] - a.rgba[c]) * u;
            return;
        }
    }
    for (int c = 0; c < 4; ++c)
        out[c] = result->rgba[c];
}

int SEmberShape::FrameAt(float ageSeconds) const
{
    const int n = static_cast<int>(frames.size());
    if (n <= 1)
        return 0;
    // Ping-pong shares the end frames between directions: with 4 frames the period is 3, so
    // successive steps give 0,1,2,3,2,1,0, and one run forward and back counts as one cycle.
    const int period = pingPong ? n - 1 : n;
    // A negative speed or age would give a negative frame: time runs forward only.
    const float steps = std::max(0.0f, speed * ageSeconds);
    // Clamping below 2^31 keeps the float-to-int conversion in range for very old particles.
    const int k = steps < 2147483520.0f ? static_cast<int>(steps) : 2147483520;
    int cycle = k / period;
    const int step = k % period;
    bool forward = true;
    if (pingPong) {
        forward = cycle % 2 == 0;
        cycle /= 2;
    }
    // Once the shape has looped loopLimit times it shows frame 0; a limit of zero never stops it.
    if (loopLimit != 0 && static_cast<uint32_t>(cycle) >= loopLimit)
        return 0;
    int index = step;
    if (pingPong && !forward)
        index = n - step - 1;
    if (reverse)
        index = n - index - 1;
    return index;
}

namespace CEmberAse {

CGeomObject::~CGeomObject() { delete meshBuffer; }

void CGeomObject::Load(Engine::CAbstractFile& file, uint32_t)
{
    id = Engine::ReadU32(file);
    Engine::SkipString(file);
    for (float& v : transform)
        v = Engine::ReadF32(file);
    const uint32_t vertexCount = Engine::ReadU32(file);
    // Each count is checked against the bytes its items would need before the array is sized: 12
    // per vertex or face, 8 per texture vertex.
    Engine::RequireRemaining(file, vertexCount, 12);
    vertices.resize(static_cast<size_t>(vertexCount) * 3);
    for (float& v : vertices)
        v = Engine::ReadF32(file);
    const uint32_t faceCount = Engine::ReadU32(file);
    if (faceCount > kMaxFaces)
        throw SInvalidEmberFile{};
    Engine::RequireRemaining(file, faceCount, 12);
    faces.resize(static_cast<size_t>(faceCount) * 3);
    for (uint32_t& f : faces)
        f = Engine::ReadU32(file);
    const uint32_t channelCount = Engine::ReadU32(file);
    if (channelCount > kMaxChannels)
        throw SInvalidEmberFile{};
    channels.resize(channelCount);
    for (SMappingChannel& channel : channels) {
        const uint32_t tverts = Engine::ReadU32(file);
        Engine::RequireRemaining(file, tverts, 8);
        channel.uv.resize(static_cast<size_t>(tverts) * 2);
        for (float& v : channel.uv)
            v = Engine::ReadF32(file);
        const uint32_t tfaces = Engine::ReadU32(file);
        Engine::RequireRemaining(file, tfaces, 12);
        channel.faces.resize(static_cast<size_t>(tfaces) * 3);
        for (uint32_t& f : channel.faces)
            f = Engine::ReadU32(file);
    }
    materialId = Engine::ReadU32(file);
}

bool CGeomObject::IsValid() const
{
    // Every face index must name an existing vertex: with 4 vertices, indices 0 to 3 pass and 4
    // fails. Channel faces are checked against their own uv pairs.
    const size_t vertexCount = vertices.size() / 3;
    for (uint32_t f : faces)
        if (f >= vertexCount)
            return false;
    for (const SMappingChannel& channel : channels)
        for (uint32_t f : channel.faces)
            if (f >= channel.uv.size() / 2)
                return false;
    return true;
}

// BuildMeshBuffers reads one channel-0 face index for every geometric face index, so channel 0
// needs at least as many.
bool CGeomObject::CanBuildMesh() const { return !channels.empty() && channels[0].faces.size() >= faces.size(); }

}  // namespace CEmberAse
}  // namespace EmberParticles
