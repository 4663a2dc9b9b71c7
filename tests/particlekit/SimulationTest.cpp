/*
 * Tests the particle simulation and its rendering through a RecordingDevice. The fixture seeds the
 * shared random generator with 1 before each test. It builds an emitter by writing an EmberFile,
 * loading it and creating a copy of emitter "e", and keeps both the file and the copy between
 * steps. Free tests check curves, gradients and shape frame indices directly. Fixture tests drive
 * Move and Prepare with explicit times and steps, then inspect layer lists, particle fields,
 * recorded quads, batches and matrices.
 */
#include "KitTestSupport.h"

#include "particlekit/EmberFile.h"
#include "particlekit/EmberParticleLibrary.h"
#include "particlekit/KitRandom.h"
#include "particlekit/ParticlePool.h"
#include "tools/emberwriter/EmberWriter.h"
#include "tools/emberwriter/RecordingDevice.h"
#include "tools/emberwriter/SoftwareCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace EmberParticles;
using EmberTools::Curve;
using KitTest::Load;

namespace {

// Builds a layer whose curves are all constant: a given life and rate, full opacity, size 0.5, and
// directionMode 2.
EmberTools::Layer Steady(float rate, float life)
{
    EmberTools::Layer l;
    l.curves[kLLife] = Curve::Constant(life);
    l.curves[kLRate] = Curve::Constant(rate);
    l.curves[kLOpacity] = Curve::Constant(1);
    l.curves[kLSize] = Curve::Constant(0.5f);
    l.directionMode = 2;
    return l;
}

// Sets the rate to 0 and adds kBurst, so particles appear only as one burst of the given size. The
// default life of 1000 outlives every test.
EmberTools::Layer Burst(uint32_t size, float life = 1000)
{
    EmberTools::Layer l = Steady(0, life);
    l.flags = kBurst;
    l.burstSize = size;
    return l;
}

struct SimulationTest : ::testing::Test {
    EmberTools::RecordingDevice device;
    CEmberParticleLibrary library{512};
    // file is declared before emitter, so the emitter copy, which shares its name with the
    // prototype in file, is destroyed first.
    std::unique_ptr<IEmberFile> file;
    std::unique_ptr<CEmberParticleEmitter> emitter;

    void SetUp() override
    {
        library.Init(&device);
        // Seeding per test makes random spawn values repeat from run to run.
        CKitRandom::Shared().Seed(1);
    }
    CEmberParticleEmitter& Make(EmberTools::Emitter e, std::vector<EmberTools::Shape> shapes = {})
    {
        EmberTools::EmberFile f;
        f.shapes = std::move(shapes);
        return Make(std::move(f), std::move(e));
    }
    // Every emitter is named "e". Each call replaces the fixture's previous file and emitter.
    CEmberParticleEmitter& Make(EmberTools::EmberFile f, EmberTools::Emitter e)
    {
        e.name = "e";
        f.emitters.push_back(std::move(e));
        file = Load(library, EmberTools::Write(f));
        emitter.reset(static_cast<CEmberParticleEmitter*>(file->CreateEmitter("e")));
        return *emitter;
    }
    CEmberParticleEmitter& Make(std::vector<EmberTools::Layer> layers)
    {
        EmberTools::Emitter e;
        e.layers = std::move(layers);
        return Make(e);
    }
    int Count(int layer = 0) const { return emitter->GetLayers()[static_cast<size_t>(layer)].count; }
    // Takes the mean x of corners 0 and 2, which sit on opposite sides of the quad.
    static float CentreX(const EmberTools::RecordedQuad& q) { return (q.corners[0].x + q.corners[2].x) / 2; }
};

}  // namespace

TEST(Curves, KeysInterpolateLinearlyOrSmoothly)
{
    // Keys are made from a time and a value, with the remaining member value-initialised.
    auto key = [](float t, float v) { return SCurveKey{t, v, {}}; };
    SCurve none, one, two, smooth;
    one.keys = {key(5, 3)};
    two.keys = {key(0, 0), key(10, 10)};
    smooth.keys = two.keys;
    smooth.smooth = true;
    const struct {
        const SCurve* curve;
        float x, value;
    } cases[] = {
        {&none, 3, 0},      {&one, -100, 3},   {&one, 100, 3},     {&two, -1, 0},    {&two, 2.5f, 2.5f},
        {&two, 10, 10},     {&two, 50, 10},    {&smooth, 2.5f, 1.5625f}, {&smooth, 5, 5},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.curve->Evaluate(c.x), c.value) << c.x;
}

TEST(Gradients, RepeatWrapsAndEqualTimesStayFinite)
{
    SGradient g;
    g.keys = {{0, {0, 0, 0, 1}}, {1, {1, 0, 0, 1}}};
    float out[4];
    const struct {
        uint32_t repeat;
        float x, red;
    } cases[] = {{0, 0.25f, 0.25f}, {0, 2, 1}, {2, 0.25f, 0.5f}, {2, 0.75f, 0.5f}, {3, 0.5f, 0.5f}};
    for (const auto& c : cases) {
        g.repeat = c.repeat;
        g.Evaluate(c.x, out);
        EXPECT_FLOAT_EQ(out[0], c.red) << c.repeat << " " << c.x;
    }
    // With both keys at time 0 the span between them is zero, and the result must still be finite.
    g.keys[1].time = 0;  // first and last time equal
    g.repeat = 2;
    g.Evaluate(0.5f, out);
    EXPECT_TRUE(std::isfinite(out[0]));
}

TEST(Shapes, FrameIndexPingPongLoopsAndGuards)
{
    SEmberShape shape;
    shape.frames.resize(2);
    shape.speed = 10;
    shape.pingPong = true;
    // At 10 frames per second, ping-pong over two frames reads 0, 1, 0, 1 at ages 0 to 0.3 and
    // returns to 0 at 0.45. With loopLimit 1 it stays on frame 0 after the first cycle.
    const float ages[] = {0, 0.1f, 0.2f, 0.3f, 0.45f};
    const int endless[] = {0, 1, 0, 1, 0};
    const int once[] = {0, 1, 0, 0, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(shape.FrameAt(ages[i]), endless[i]) << ages[i];
    shape.loopLimit = 1;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(shape.FrameAt(ages[i]), once[i]) << ages[i];
    shape.loopLimit = 0;
    shape.pingPong = false;
    shape.reverse = true;
    // In reverse, age 0 shows the last frame. A negative speed is clamped to a valid index, and an
    // empty frame list gives 0.
    EXPECT_EQ(shape.FrameAt(0), 1);
    shape.speed = -10;  // never a negative frame
    EXPECT_EQ(shape.FrameAt(0.35f), 1);
    shape.frames.clear();
    EXPECT_EQ(shape.FrameAt(1), 0);
}

TEST_F(SimulationTest, RateCarriesItsRemainder)
{
    // 10 per second at steps of 0.05 s adds 0.5 a step, so steps alternate 0, 1 and 20 steps give
    // 10. At time 1.0 the remainder reaches 0.5. At 1.05 it reaches 1 with emit off, and that
    // particle is dropped rather than saved, so 1.1 only brings it back to 0.5.
    Make({Steady(10, 1000)});
    std::vector<int> emitted;
    for (int i = 0; i < 20; ++i) {
        const int before = Count();
        emitter->Move(i * 0.05f, 0.05f, 0, 0, 0, 1);
        emitted.push_back(Count() - before);
    }
    EXPECT_EQ(std::vector<int>(emitted.begin(), emitted.begin() + 4), (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(Count(), 10);
    emitter->Move(1.0f, 0.05f, 0, 0, 0, 1);
    emitter->Move(1.05f, 0.05f, 0, 0, 0, 0);  // emit false: the due particle is used up
    emitter->Move(1.1f, 0.05f, 0, 0, 0, 1);
    EXPECT_EQ(Count(), 10);
}

TEST_F(SimulationTest, BurstEmitsOnceUntilCleared)
{
    // The burst fires on the first Move only, and ClearParticles re-arms it.
    Make({Burst(5)});
    emitter->Move(0, 0.05f, 0, 0, 0, 1);
    EXPECT_EQ(Count(), 5);
    emitter->Move(0.05f, 0.05f, 0, 0, 0, 1);
    EXPECT_EQ(Count(), 5);
    emitter->ClearParticles();
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(emitter->HasParticles(), 0);
    emitter->Move(0.1f, 0.05f, 0, 0, 0, 1);
    EXPECT_EQ(Count(), 5);
}

TEST_F(SimulationTest, EvenSpacingOnALine)
{
    EmberTools::Emitter e;
    e.shape = 1;
    e.evenSpacing = true;
    e.pointCount = 3;
    // A line of size 10 around x 100 with three evenly spaced points gives x 90, 100 and 110. With
    // both directions each point also spawns a particle with y direction −1.
    e.curves[kEShapeSize] = Curve::Constant(10);
    e.layers.push_back(Burst(1));
    for (bool both : {false, true}) {
        e.reverse = both;
        e.bothDirections = both;
        Make(e);
        emitter->Move(0, 0.05f, 100, 0, 0, 1);
        std::vector<std::pair<float, float>> spawned;  // x, direction y
        // The layer list is walked from tail to head through prev.
        for (const SParticle* p = emitter->GetLayers()[0].tail; p; p = p->prev)
            spawned.push_back({std::round(p->pos[0]), std::round(p->dir[1])});
        const std::vector<std::pair<float, float>> expected =
            both ? std::vector<std::pair<float, float>>{{90, 1}, {90, -1}, {100, 1}, {100, -1}, {110, 1}, {110, -1}}
                 : std::vector<std::pair<float, float>>{{90, 1}, {100, 1}, {110, 1}};
        EXPECT_EQ(spawned, expected);
    }
}

TEST_F(SimulationTest, DeathsImmortalsAndZeroLife)
{
    EmberTools::Layer zeroLife = Burst(2, 0);
    zeroLife.curves[kLLifeVar] = Curve::Constant(0.5f);
    EmberTools::Layer immortal = Burst(2, 10);
    immortal.flags |= kImmortal;
    // The layers are a mortal burst of life 10, an immortal one, and a zero-life burst with a life
    // variation of 0.5.
    Make({Burst(2, 10), immortal, zeroLife});
    // The immortal layer alone makes HasInfiniteLayers report 1.
    EXPECT_EQ(emitter->HasInfiniteLayers(), 1);
    emitter->Move(0, 0.05f, 0, 0, 0, 1);
    EXPECT_EQ(Count(0), 2);
    EXPECT_EQ(Count(2), 2);
    EXPECT_EQ(emitter->GetLayers()[2].head->alive, 0);  // a life of 0 ends at once, never NaN
    emitter->Move(0.1f, 0.05f, 0, 0, 0, 1);
    EXPECT_EQ(Count(0), 2);
    // Zero-life particles are removed on the next Move.
    EXPECT_EQ(Count(2), 0);
    emitter->Move(0.2f, 0.05f, 0, 0, 0, 1);  // age 10 = life: dead, still listed
    EXPECT_EQ(Count(0), 2);
    EXPECT_EQ(emitter->GetLayers()[0].head->alive, 0);
    // Layer 0's particles are dead but still listed, so only layer 1's two immortal particles are
    // drawn.
    EXPECT_EQ(emitter->Render(), 2);  // only the immortal ones are drawn
    emitter->Move(0.25f, 0.05f, 0, 0, 0, 1);
    EXPECT_EQ(Count(0), 0);
    emitter->Move(100, 0.05f, 0, 0, 0, 1);
    // The immortal particles survive even at time 100.
    EXPECT_EQ(Count(1), 2);
}

TEST_F(SimulationTest, ChildEmittersAtBirthAndDeath)
{
    EmberTools::Emitter trail;
    trail.layers.push_back(Steady(100, 1000));
    EmberTools::Emitter sparks;
    // childMoment 1 starts this child when the parent particle dies. The trail keeps the default
    // and starts at birth.
    sparks.childMoment = 1;
    sparks.layers.push_back(Burst(3, 20));
    EmberTools::Layer parent = Burst(1, 10);
    parent.curves[kLSpeed] = Curve::Constant(10);
    parent.directionMode = 0;
    parent.children = {trail, sparks};
    Make({parent});
    emitter->Move(0, 0.05f, 0, 0, 0, 1);
    const SParticle* p = emitter->GetLayers()[0].head;
    ASSERT_EQ(p->childCount, 1);
    auto* child = p->children[0].emitter;
    for (int i = 1; i <= 3; ++i) {
        emitter->Prepare(i * 0.05f, 0.05f);
        emitter->Move(i * 0.05f, 0.05f, 0, 0, 0, 1);
    }
    EXPECT_EQ(child->GetLayers()[0].count, 20);  // 100 per second, four steps of 0.05 s
    EXPECT_FLOAT_EQ(child->GetLayers()[0].head->pos[0], 1.5f);  // born where the particle was
    // One parent particle plus the 20 trail particles its child emitter holds.
    EXPECT_EQ(emitter->GetNumParticles(), 1 + 20);
    emitter->Move(0.2f, 0.05f, 0, 0, 0, 1);  // the particle dies: its trail stops, the sparks start
    ASSERT_EQ(p->childCount, 2);
    EXPECT_FALSE(child->IsEmitting());
    // At death the sparks emitter fires its burst of 3.
    EXPECT_EQ(p->children[1].emitter->GetLayers()[0].count, 3);
    EXPECT_EQ(p->children[1].emitter->Is3D(), 0);
    for (float t = 0.25f; t < 0.5f; t += 0.05f)
        emitter->Move(t, 0.05f, 0, 0, 0, 1);
    EXPECT_EQ(Count(), 1);  // dead, kept for its children's particles
    EXPECT_EQ(emitter->HasParticles(), 1);
    for (float t = 0.5f; t < 25.0f; t += 0.5f)
        emitter->Move(t, 0.05f, 0, 0, 0, 1);
    // After about 25 s the trail has stopped and the children's particles have died, so nothing
    // keeps the emitter busy.
    EXPECT_EQ(emitter->HasParticles(), 0);
}

TEST_F(SimulationTest, QuadsFlushWhenTheStagingArrayIsFull)
{
    Make({Burst(600)});
    emitter->Move(0, 0.05f, 0, 0, 0, 1);
    EXPECT_EQ(emitter->Render(), 600);
    // The 512-quad staging array is flushed once full, and the remaining 600 − 512 = 88 quads go
    // in a second batch. Both batches use one render state.
    EXPECT_EQ(device.batches, (std::vector<int>{512, 88}));
    EXPECT_EQ(device.renderStates, (std::vector<int>{1}));
}

TEST_F(SimulationTest, BlendPairsAndColourPacking)
{
    std::vector<EmberTools::Layer> layers;
    for (int i = 0; i < 4; ++i) {
        EmberTools::Layer l = Burst(1);
        // Bit 0 of i sets source alpha and bit 1 sets additive, so the four layers cover all
        // combinations, matched in order by blends.
        l.sourceAlpha = i & 1;
        l.additive = i & 2;
        l.curves[kLOpacity] = Curve::Constant(0.5f);
        l.colour.keys = {{0, 1, 0.5f, 0, 1}};
        layers.push_back(l);
    }
    layers[3].colour.keys = {{0, 2.0f, 0.5f, -1.0f, 1}};  // out of range: clamped
    Make(layers);
    emitter->Move(0, 0.05f, 0, 0, 0, 1);
    emitter->Render();
    ASSERT_EQ(device.quads.size(), 4u);
    const std::pair<int, int> blends[] = {{1, 5}, {4, 5}, {1, 1}, {4, 1}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::make_pair(device.quads[i].blendSrc, device.quads[i].blendDst), blends[i]);
    // Opacity 0.5 and colour (1, 0.5, 0) pack with 0.5 × 255 rounded to 0x80. With the device's
    // rgba layout, the bytes from the top are alpha, blue, green, red. Layer 3's out-of-range
    // colour (2, 0.5, −1) clamps to the same value.
    EXPECT_EQ(device.quads[0].corners[0].colour, 0x800080FFu);
    EXPECT_EQ(device.quads[3].corners[0].colour, 0x800080FFu);
    device.rgba = false;
    device.quads.clear();
    emitter->Render();
    // With rgba off, red and blue trade places: alpha, red, green, blue.
    EXPECT_EQ(device.quads[0].corners[0].colour, 0x80FF8000u);
}

TEST_F(SimulationTest, EmitterColourBlendAndOutputTransform)
{
    EmberTools::Emitter e;
    // A colour blend of 1 makes the particle take the emitter's pure blue, which packs to
    // 0xFFFF0000 in the rgba layout.
    e.curves[kEColourBlend] = Curve::Constant(1);
    e.colour[0] = 0;
    e.colour[1] = 0;
    e.colour[2] = 1;
    EmberTools::Layer l = Burst(1);
    l.mirrorH = true;
    e.layers.push_back(l);
    Make(e);
    emitter->SetScale(2);
    emitter->SetOffset(100, 0, 0);
    const float moved[12] = {1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1, 0};
    emitter->SetTransform(moved);
    emitter->Move(0, 0.05f, 0, 0, 0, 1);
    emitter->Render();
    ASSERT_EQ(device.quads.size(), 1u);
    const auto& c = device.quads[0].corners;
    EXPECT_EQ(c[0].colour, 0xFFFF0000u);
    // Half extents 64 x 0.5 = 32, scaled by 2 and moved by the offset and the transform.
    EXPECT_FLOAT_EQ(c[0].x, 36);
    EXPECT_FLOAT_EQ(c[0].y, -59);
    EXPECT_FLOAT_EQ(c[2].x, 164);
    EXPECT_FLOAT_EQ(c[2].y, 69);
    EXPECT_EQ(c[0].u, 1.0f);  // mirrored horizontally
    EXPECT_EQ(c[1].u, 0.0f);
    EXPECT_EQ(c[0].v, 0.0f);
    EXPECT_EQ(c[0].rhw, 1.0f);
}

TEST_F(SimulationTest, RenderSubsetOrderAndOpacityThreshold)
{
    for (bool newestFirst : {false, true}) {
        // 20 per second at 0.05 s steps emits one particle per step, and particle i is born at x =
        // i.
        EmberTools::Layer l = Steady(20, 1000);
        l.newestFirst = newestFirst;
        Make({l});
        for (int i = 0; i < 10; ++i)
            emitter->Move(i * 0.05f, 0.05f, float(i), 0, 0, 1);
        ASSERT_EQ(Count(), 10);
        device.quads.clear();
        EXPECT_EQ(emitter->Render(3, 0), 3);
        std::vector<float> xs;
        for (const auto& q : device.quads)
            xs.push_back(std::round(CentreX(q)));
        // Asking for 3 quads draws the three newest: newest first gives 9, 8, 7, otherwise they
        // run oldest first as 6, 7, 8.
        EXPECT_EQ(xs, newestFirst ? (std::vector<float>{9, 8, 7}) : (std::vector<float>{6, 7, 8}));
        // Asking for more quads than exist draws all 10.
        EXPECT_EQ(emitter->Render(20, 1), 10);
    }
    EmberTools::Layer faint = Burst(1), visible = Burst(1);
    faint.curves[kLOpacity] = Curve::Constant(0.01f);
    visible.curves[kLOpacity] = Curve::Constant(0.0101f);
    Make({faint, visible});
    emitter->Move(0, 0.05f, 0, 0, 0, 1);
    // Opacity 0.01 is not drawn while 0.0101 is, so the cut-off sits at 0.01.
    EXPECT_EQ(emitter->Render(), 1);
}

TEST_F(SimulationTest, ZeroTurbulenceMovesExactly)
{
    EmberTools::Emitter e;
    e.wind[0] = 2;
    EmberTools::Layer l = Burst(1);
    l.curves[kLSpeed] = Curve::Constant(100);
    l.curves[kLWind] = Curve::Constant(1);
    l.directionMode = 0;
    e.layers.push_back(l);
    Make(e);
    emitter->Move(0, 0.1f, 5, 0, 0, 1);
    emitter->Prepare(0.1f, 0.1f);
    const SParticle* p = emitter->GetLayers()[0].head;
    // With direction mode 0 the velocity is speed 100 plus wind 2 × the layer's wind factor 1 =
    // 102 along x. One 0.1 s step from x 5 gives 5 + 10.2.
    EXPECT_FLOAT_EQ(p->pos[0], 5 + 0.1f * 102);
    EXPECT_FLOAT_EQ(p->pos[1], 0);
}

TEST_F(SimulationTest, TurbulenceAddsNoiseToTheStep)
{
    EmberTools::Layer l = Burst(1);
    l.curves[kLSpeed] = Curve::Constant(10);
    l.curves[kLTurbulence] = Curve::Constant(100);
    l.directionMode = 0;
    Make({l});
    emitter->Move(0, 0.05f, 0, 0, 0, 1);
    emitter->Prepare(0.05f, 0.05f);
    const SParticle* p = emitter->GetLayers()[0].head;
    // Without noise the particle would be at 10 × 0.05 = 0.5.
    EXPECT_GT(std::fabs(p->pos[0] - 0.5f), 1e-4f);
    EXPECT_EQ(p->pos[1], 0.0f);  // noise scales the velocity, which has no y part here
}

// Noise phases are draws of the classic generator (seeded 1: 41, 18467,
// 6334), not of the C library's own rand().
TEST_F(SimulationTest, NoisePhasesComeFromTheClassicGenerator)
{
    Make({Burst(3)});
    // The generator is reseeded after Make, so the three phases are the first three draws made
    // during emission.
    ClassicRand::Seed(1);
    emitter->Move(0, 0.05f, 0, 0, 0, 1);
    std::vector<float> phases;
    for (const SParticle* p = emitter->GetLayers()[0].head; p != nullptr; p = p->next)
        phases.push_back(p->noisePhase);
    // The phases are sorted so the check does not depend on list order. Each phase is a draw
    // multiplied by 0.1432.
    std::sort(phases.begin(), phases.end());
    EXPECT_EQ(phases, (std::vector<float>{41 * 0.1432f, 6334 * 0.1432f, 18467 * 0.1432f}));
}

TEST_F(SimulationTest, FramesPickTheirTexturesInBatches)
{
    EmberTools::Shape shape;
    shape.id = 1;
    shape.speed = 10;
    // Two 8 × 8 solid frames shown at 10 frames per second, so a particle changes frame every 0.1
    // s of age.
    shape.frames = {{EmberTools::SolidFrame(false, 2, 1, 1, 1, 255), 8, 8},
                    {EmberTools::SolidFrame(false, 2, 2, 2, 2, 255), 8, 8}};
    EmberTools::Emitter e;
    EmberTools::Layer l = Steady(20, 1000);
    l.hasShape = true;
    l.shapeId = 1;
    e.layers.push_back(l);
    Make(e, {shape});
    file->CreateTextures();
    for (int i = 0; i < 4; ++i)
        emitter->Move(i * 0.05f, 0.05f, 0, 0, 0, 1);
    emitter->Render();
    ASSERT_EQ(device.quads.size(), 4u);
    // Oldest first: ages 0.15 s and 0.1 s show frame 1, the two newest frame 0.
    const int textures[] = {1, 1, 0, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(device.quads[i].texture, textures[i]) << i;
    // Quads are grouped into one batch per run of equal texture, so two textures give two batches
    // of 2.
    EXPECT_EQ(device.batches, (std::vector<int>{2, 2}));
    EXPECT_FLOAT_EQ(device.quads[0].corners[2].x - device.quads[0].corners[0].x, 8.0f);  // 2 x 8 x 0.5
}

TEST_F(SimulationTest, CopyFailureThrowsWithTheResult)
{
    Make({Burst(1)});
    emitter->Move(0, 0.05f, 0, 0, 0, 1);
    device.failCopy = -9;
    // The copy into the vertex buffer fails during Render, and the device's result −9 appears in
    // the message.
    EXPECT_EQ(KitTest::Thrown([&] { emitter->Render(); }), "Can't copy data to particles vertex buffer (-9)");
}

TEST_F(SimulationTest, PreviewCanvasFillsTheDrawnQuad)
{
    Make({Burst(1)});
    emitter->Move(0, 0.05f, 50, 50, 0, 1);
    emitter->Render();
    const auto canvas = EmberTools::RasterizeQuads(device, 100, 100);
    // Reads only the first byte of the pixel at (x, y) in the 100 × 100 RGBA canvas.
    auto pixel = [&](int x, int y) { return canvas[(size_t(y) * 100 + x) * 4]; };
    // Half extents 64 x 0.5 = 32 around (50, 50): columns 18 to 81 are covered.
    EXPECT_EQ(pixel(50, 50), 255);
    EXPECT_EQ(pixel(18, 50), 255);
    EXPECT_EQ(pixel(17, 50), 0);
    EXPECT_EQ(pixel(81, 81), 255);
    EXPECT_EQ(pixel(82, 50), 0);
    // Pixel (0, 0) lies outside the quad, yet its fourth byte is 255.
    EXPECT_EQ(canvas[3], 255);
}

TEST_F(SimulationTest, DamagedCountsAreCapped)
{
    EmberTools::Emitter e;
    e.shape = 1;
    e.evenSpacing = true;
    // Both the point count and the burst size are at their maximum, and together they must stop at
    // 65536 particles.
    e.pointCount = 0xFFFFFFFF;
    e.layers.push_back(Burst(0xFFFFFFFF));
    Make(e);
    emitter->Move(0, 0.05f, 0, 0, 0, 1);
    EXPECT_EQ(Count(), 65536);
    emitter->ClearParticles();
    // Clearing returns every particle to the shared pool, which is left with none live.
    EXPECT_EQ(CParticlePool::Shared().LiveCount(), 0);
}

TEST_F(SimulationTest, ChildEmittersAreCappedLikeParticles)
{
    // Five children for each of a burst of 600 at birth, five more at death.
    EmberTools::Emitter child;
    child.layers.push_back(Steady(10, 1000));
    EmberTools::Emitter atDeath = child;
    atDeath.childMoment = 1;
    EmberTools::Layer parent = Burst(600, 0.5f);
    parent.children.assign(5, child);
    parent.children.insert(parent.children.end(), 5, atDeath);
    Make({parent});
    emitter->Move(0, 0.05f, 0, 0, 0, 1);
    // 600 particles × 5 birth children = 3000.
    EXPECT_EQ(CEmberParticleEmitter::LiveChildCount(), 3000);
    emitter->Move(0.05f, 0.05f, 0, 0, 0, 1);  // the particles die
    // At death each particle would add 5 more children, but the total stops at kMaxLiveChildren.
    EXPECT_EQ(CEmberParticleEmitter::LiveChildCount(), CEmberParticleEmitter::kMaxLiveChildren);
    emitter->ClearParticles();
    // Clearing the particles also releases every child emitter they own.
    EXPECT_EQ(CEmberParticleEmitter::LiveChildCount(), 0);
}

TEST_F(SimulationTest, SpatialQuadsElevationAndMeshMatrices)
{
    EmberTools::EmberFile f = EmberTools::SampleFile(false);
    f.emitters.clear();
    EmberTools::Emitter e;
    e.is3D = true;
    EmberTools::Layer l = Burst(1);
    l.orientationMode = 1;
    l.curves[kLElevationA] = Curve::Constant(1);
    l.curves[kLElevationB] = Curve::Constant(1);
    l.instances.push_back({5, 1, 2, false});
    e.layers.push_back(l);
    Make(f, e);
    emitter->Move(0, 0.05f, 10, 20, 30, 1);
    const SParticle* p = emitter->GetLayers()[0].head;
    // With elevation 1, the z direction is −cos(3.1415 − 1).
    EXPECT_NEAR(p->dir[2], -std::cos(3.1415f - 1), 1e-6);
    emitter->Render();
    ASSERT_EQ(device.quads.size(), 1u);
    const auto& c = device.quads[0].corners;
    // The quad is centred on the spawn point (10, 20, 30) with half extent 32, and it keeps z 30
    // in 3-D.
    EXPECT_FLOAT_EQ(c[0].x, 10 - 32);
    EXPECT_FLOAT_EQ(c[2].y, 20 + 32);
    EXPECT_FLOAT_EQ(c[0].z, 30);
    EXPECT_EQ(c[0].v, 1.0f);  // the vertical mirror flag differs from the 3-D flag
    // Two world matrices are recorded. The first carries the spawn position in elements 3, 7 and
    // 11, and the second is all zeros.
    ASSERT_EQ(device.worldMatrices.size(), 2u);
    const std::vector<float> world = {4, 0, 0, 10, 0, 6, 0, 20, 0, 0, 8, 30};
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(device.worldMatrices[0][i], world[i], 1e-5) << i;
    EXPECT_EQ(device.worldMatrices[1], std::vector<float>(12, 0.0f));
}
