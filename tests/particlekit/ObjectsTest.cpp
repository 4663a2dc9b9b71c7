/*
 * Exercises the library's objects against a RecordingDevice, which records buffers, textures and
 * injected failures. The fixture builds a library for 512 quads and calls Init before each test.
 * Files are produced by the emberwriter tool, usually from SampleFile, and loaded back through
 * KitTest::Load. The tests then check texture creation, emitter copies, transforms and colliders.
 * Failure paths set a negative result on the device and compare the text that Thrown produces.
 */
#include "KitTestSupport.h"

#include "particlekit/EmberFile.h"
#include "particlekit/EmberParticleLibrary.h"
#include "tools/emberwriter/EmberWriter.h"
#include "tools/emberwriter/RecordingDevice.h"

#include <gtest/gtest.h>

using namespace EmberParticles;
using KitTest::Load;
using KitTest::Thrown;

namespace {

// device is declared before library, so the library, which is handed the device in Init, is
// destroyed first.
struct ObjectsTest : ::testing::Test {
    EmberTools::RecordingDevice device;
    CEmberParticleLibrary library{512};
    void SetUp() override { library.Init(&device); }
};

}  // namespace

TEST_F(ObjectsTest, InitMakesTheQuadBufferOrThrows)
{
    ASSERT_EQ(device.buffers.size(), 1u);
    // 4 × 512 × 28 = 57344 bytes for the quad buffer of a 512-quad library.
    EXPECT_EQ(device.buffers[0]->data.size(), 4u * 512 * 28);
    EXPECT_EQ(device.buffers[0]->format, 0x1000Du);
    EXPECT_EQ(library.GetMaxQuads(), 512);
    // A separate library and device are used, so the fixture's successful Init is untouched; the
    // device's -5 must appear in the message.
    EmberTools::RecordingDevice failing;
    failing.failCreateBuffer = -5;
    CEmberParticleLibrary other(8);
    EXPECT_EQ(Thrown([&] { other.Init(&failing); }), "Can't particles vertex buffer (-5)");
}

TEST_F(ObjectsTest, TexturesAreMadeOncePerFrameAndStopAtAnUnreadableFrame)
{
    // The run is repeated for the sample with png false and true, and each sample gains an
    // unreadable frame and a copy of its first frame.
    for (bool png : {false, true}) {
        EmberTools::EmberFile sample = EmberTools::SampleFile(png);
        sample.shapes[0].frames.push_back({{'n', 'o', 'p', 'e'}, 8, 8});
        sample.shapes[0].frames.push_back(sample.shapes[0].frames[0]);
        auto file = Load(library, EmberTools::Write(sample));
        const size_t before = device.textures.size();
        const int bitmapsBefore = device.bitmapsMade;
        file->CreateTextures();
        ASSERT_EQ(device.textures.size(), before + 2);  // the third frame is unreadable, the fourth skipped
        // The last recorded texture belongs to the sample's second frame, whose first pixel is
        // checked.
        const size_t second = device.textures.size() - 1;
        EXPECT_EQ(device.textures[second].width, 4);
        EXPECT_EQ(std::vector<unsigned char>(device.textures[second].rgba.begin(), device.textures[second].rgba.begin() + 4),
                  (std::vector<unsigned char>{0, 128, 255, 200}));
        // A second CreateTextures adds nothing, because textures already made are kept.
        file->CreateTextures();
        EXPECT_EQ(device.textures.size(), before + 2);
        file->RestoreTextures();
        EXPECT_EQ(device.textures[second].restores, 1);
        EXPECT_EQ(device.bitmapsMade - bitmapsBefore, 3);  // two frames and the mesh skin
        // After DestroyTextures, creation starts over and records two more textures, giving before
        // + 4.
        file->DestroyTextures();
        file->CreateTextures();
        EXPECT_EQ(device.textures.size(), before + 4);
    }
}

TEST_F(ObjectsTest, TextureFailuresThrowWithTheResult)
{
    auto file = Load(library, EmberTools::Write(EmberTools::SampleFile(false)));
    device.failTexture = -4;
    EXPECT_EQ(Thrown([&] { file->CreateTextures(); }), "Can't create shape texture (-4)");
}

TEST_F(ObjectsTest, EmittersCopiedFromOnePrototypeAreIndependent)
{
    auto file = Load(library, EmberTools::Write(EmberTools::SampleFile(false)));
    // delete is there so that an emitter wrongly returned for an unknown name would still be
    // freed.
    EXPECT_EQ(Thrown([&] { delete file->CreateEmitter("nope"); }), "Unable to find Ember emitter 'nope'");
    auto* prototype = static_cast<CEmberParticleEmitter*>(file->FindEmitter("fire"));
    std::unique_ptr<IEmberParticleEmitter> a(file->CreateEmitter("fire"));
    std::unique_ptr<IEmberParticleEmitter> b(file->CreateEmitter("fire"));
    EXPECT_STREQ(a->GetName(), "fire");
    // The pointers are compared, not the text, so the copy and the prototype use the same name
    // storage.
    EXPECT_EQ(a->GetName(), prototype->GetName());  // the name is shared, not copied
    a->SetColor(1, 2, 3, 4);
    for (int i = 0; i < 10; ++i)
        a->Move(i * 0.1f, 0.1f, 5, 5, 0, 1);
    EXPECT_GT(a->GetNumParticles(), 0);
    // Moving a must not emit particles in b or in the prototype.
    EXPECT_EQ(b->GetNumParticles(), 0);
    EXPECT_EQ(prototype->GetNumParticles(), 0);
    float r, g, bl, al;
    b->GetColor(&r, &g, &bl, &al);
    // b keeps the sample's red of 0.25 even though a's colour was set to 1.
    EXPECT_EQ(r, 0.25f);
    // Destroying a before moving b shows that b depends on nothing a owned.
    a.reset();
    b->Move(0, 0.1f, 0, 0, 0, 1);
    EXPECT_GT(b->GetNumParticles(), 0);
    EXPECT_EQ(prototype->GetDef().layers.size(), 2u);
    EXPECT_EQ(static_cast<CEmberParticleEmitter*>(b.get())->GetFrameRate(), 50.0f);
    EXPECT_EQ(b->GetAuxValue(), 7.5f);
}

TEST_F(ObjectsTest, TransformIdentityFlagAndPlainValues)
{
    auto file = Load(library, EmberTools::Write(EmberTools::SampleFile(false)));
    std::unique_ptr<IEmberParticleEmitter> e(file->CreateEmitter("fire"));
    auto* emitter = static_cast<CEmberParticleEmitter*>(e.get());
    EXPECT_TRUE(emitter->IsTransformIdentity());
    // The matrix differs from identity only in element 3, and that single change must clear the
    // identity flag.
    const float moved[12] = {1, 0, 0, 4, 0, 1, 0, 0, 0, 0, 1, 0};
    e->SetTransform(moved);
    EXPECT_FALSE(emitter->IsTransformIdentity());
    const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    e->SetTransform(identity);
    EXPECT_TRUE(emitter->IsTransformIdentity());
    e->SetOffset(1, 2, 3);
    EXPECT_EQ(emitter->GetOffset()[2], 3.0f);
    e->SetScale(2);
    EXPECT_EQ(e->GetScale(), 2.0f);
    e->SetUserData(77);
    EXPECT_EQ(e->GetUserData(), 77);
    EXPECT_EQ(e->HasInfiniteLayers(), 0);
    EXPECT_EQ(e->Is3D(), 0);
}

TEST_F(ObjectsTest, CollidersOfACopyKeepEveryAddition)
{
    struct Wall : IEmberCollider {
        int calls = 0;
        // The comma operator counts the call and then returns 0.
        int Collide(float, float*, float*, float*, float, float, float, int, float*) override { return ++calls, 0; }
    } first, second, onPrototype;
    auto file = Load(library, EmberTools::Write(EmberTools::SampleFile(false)));
    auto* prototype = static_cast<CEmberParticleEmitter*>(file->FindEmitter("fire"));
    // This collider is added to the prototype before the copy is made, and it must still be called
    // through the copy.
    prototype->AddCollider(&onPrototype);
    std::unique_ptr<IEmberParticleEmitter> e(file->CreateEmitter("fire"));
    e->AddCollider(&first);
    e->AddCollider(&second);
    e->Move(0, 0.1f, 0, 0, 0, 1);
    e->Prepare(0.1f, 0.1f);
    EXPECT_GT(first.calls, 0);
    EXPECT_EQ(second.calls, first.calls);
    // Each collider, whether added to the prototype or to the copy, is called the same number of
    // times.
    EXPECT_EQ(onPrototype.calls, first.calls);
}
