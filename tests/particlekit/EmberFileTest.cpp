/*
 * Tests the particle kit's .ember reader on byte images made by the tools' writer, loaded through
 * a library bound to a device that records its buffers. Each test writes a file (empty, a sample,
 * or a sample changed or damaged), loads it with Load and checks either the loaded geometry,
 * shapes and emitters or the exact text that Thrown returns for the exception. The round trip
 * compares fields and the pointers resolved between objects; the failure tests expect bad headers,
 * truncation, unusable geometry and device errors each to end in a set message.
 */
#include "KitTestSupport.h"

#include "particlekit/EmberFile.h"
#include "particlekit/EmberParticleLibrary.h"
#include "tools/emberwriter/EmberWriter.h"
#include "tools/emberwriter/RecordingDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace EmberParticles;
using EmberTools::Bytes;
using KitTest::Load;
using KitTest::Thrown;

namespace {

struct EmberFileTest : ::testing::Test {
    EmberTools::RecordingDevice device;
    CEmberParticleLibrary library{512};
    // Init binds the library to the recording device before each test, so mesh vertex buffers land
    // in device.buffers.
    void SetUp() override { library.Init(&device); }
    // keep holds ownership and must outlive the returned pointer; the cast reaches CEmberFile
    // accessors such as GetGeometry.
    CEmberFile* Read(const Bytes& bytes, std::unique_ptr<IEmberFile>& keep)
    {
        keep = Load(library, bytes);
        return static_cast<CEmberFile*>(keep.get());
    }
};

// Packs each value low byte first, e.g. 0x24000 becomes 00 40 02 00, for hand-made headers.
Bytes U32s(std::initializer_list<uint32_t> values)
{
    Bytes b;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    return b;
}

}  // namespace

TEST_F(EmberFileTest, EmptyFileAndHeaderFaults)
{
    const Bytes empty = EmberTools::Write({});
    // The writer's empty file is 84 bytes and loads with no emitters.
    ASSERT_EQ(empty.size(), 84u);
    std::unique_ptr<IEmberFile> file;
    EXPECT_EQ(Read(empty, file)->GetNumEmitters(), 0);

    EmberTools::EmberFile old, newer;
    old.version = 0x23FFF;
    newer.version = 0x24001;
    Bytes wrongMagic = empty;
    wrongMagic[0] = 'X';
    // Each case pairs bytes with the exact message; reads name how many bytes they wanted and got,
    // as in the 48-byte read that comes up one byte short.
    const struct {
        Bytes bytes;
        const char* text;
    } cases[] = {
        {{'E', 'M', 'B', 'R'}, "Archive serialization error: Cannot read 4 bytes, 0 readed"},
        {{}, "Archive serialization error: Cannot read 4 bytes, 0 readed"},
        {wrongMagic, "Invalid .ember file ID"},
        {EmberTools::Write(old), "File was saved using old Ember editor. Please, update this .ember file."},
        {EmberTools::Write(newer),
         "File was saved using new Ember editor. Please, make sure your are using SDK from the same distribution."},
        {EmberTools::Write({}, {true}), "Invalid or corrupted .ember file "},
        {EmberTools::Write({}, {false, 83}), "Archive serialization error: Cannot read 48 bytes, 47 readed"},
        // A key count no file could hold is refused before anything is allocated.
        {[] {
             // The message shows the reader asking for 2147483647 bytes for this count and finding
             // none left.
             Bytes b = U32s({0x52424D45, 0x24000, 0, 0, 0, 0, 0, 1, 0xFFFFFFFF});
             return b;
         }(),
         "Archive serialization error: Cannot read 2147483647 bytes, 0 readed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Thrown([&] { Load(library, c.bytes); }), c.text);
}

TEST_F(EmberFileTest, PathLoadsNameThePath)
{
    char pattern[] = "/tmp/particlekit-ember-XXXXXX";
    // mkdtemp replaces the X's to create a new directory, so runs do not share files.
    const std::string dir = mkdtemp(pattern);
    const std::string good = dir + "/good.ember", bad = dir + "/bad.ember";
    EmberTools::WriteFile(good, EmberTools::Write(EmberTools::SampleFile(false)));
    EmberTools::WriteFile(bad, EmberTools::Write({}, {true}));
    std::unique_ptr<IEmberFile> file(library.LoadEmberFile(good.c_str()));
    EXPECT_EQ(file->GetNumEmitters(), 3);
    // Loading by path puts the path in quotes in the message; loads from memory end it after the
    // space with no path, and delete frees a file in case one was returned.
    EXPECT_EQ(Thrown([&] { delete library.LoadEmberFile(bad.c_str()); }), "Invalid or corrupted .ember file '" + bad + "'");
    EXPECT_EQ(Thrown([&] { delete library.LoadEmberFile((dir + "/none.ember").c_str()); }),
              "Unable to open .ember file '" + dir + "/none.ember'");
}

TEST_F(EmberFileTest, RoundTripKeepsEveryField)
{
    const EmberTools::EmberFile sample = EmberTools::SampleFile(true);
    std::unique_ptr<IEmberFile> keep;
    CEmberFile* file = Read(EmberTools::Write(sample), keep);

    const SEmberGeometry& g = file->GetGeometry();
    ASSERT_EQ(g.bitmaps.size(), 1u);
    EXPECT_EQ(g.bitmaps[0].id, 7u);
    EXPECT_EQ(g.bitmaps[0].image, sample.bitmaps[0].image);
    ASSERT_EQ(g.materials.size(), 1u);
    EXPECT_EQ(g.materials[0].values[0], 42u);
    EXPECT_EQ(g.materials[0].maps[0].bitmap, &g.bitmaps[0]);
    EXPECT_EQ(g.materials[0].maps[1].bitmap, nullptr);  // identifier 99 matches nothing
    ASSERT_EQ(g.objects.size(), 1u);
    const CEmberAse::CGeomObject& mesh = *g.objects[0];
    EXPECT_EQ(mesh.GetType(), 1);
    EXPECT_EQ(mesh.material, &g.materials[0]);
    EXPECT_EQ(mesh.vertices, sample.meshes[0].vertices);
    EXPECT_EQ(g.instances[0].object, &mesh);
    EXPECT_EQ(g.instances[0].scale[2], 4.0f);
    // One mesh vertex buffer: a vertex per face corner, uv from channel 0.
    ASSERT_EQ(device.buffers.size(), 2u);
    const auto* meshBuffer = device.buffers[1];
    // The first corner is read back from its bytes: three floats at 0, a packed colour at 12 and
    // two uv floats at 16, the colour with all bits set.
    EXPECT_EQ(meshBuffer->format, 0x10009u);
    EXPECT_EQ(meshBuffer->data.size(), 72u);
    float corner0[6];
    uint32_t colour;
    std::memcpy(corner0, meshBuffer->data.data(), 12);
    std::memcpy(&colour, meshBuffer->data.data() + 12, 4);
    std::memcpy(corner0 + 3, meshBuffer->data.data() + 16, 8);
    EXPECT_EQ(colour, 0xFFFFFFFFu);
    EXPECT_EQ(corner0[3], 0.0f);  // texture vertex 2 is (0, 1)
    EXPECT_EQ(corner0[4], 1.0f);

    ASSERT_EQ(file->GetShapes().size(), 1u);
    const SEmberShape& shape = file->GetShapes()[0];
    EXPECT_EQ(shape.id, 11u);
    EXPECT_EQ(shape.frames.size(), 2u);
    EXPECT_EQ(shape.frames[1].width, 32.0f);
    EXPECT_EQ(shape.frames[1].image, sample.shapes[0].frames[1].image);
    EXPECT_EQ(shape.loopLimit, 2u);
    EXPECT_TRUE(shape.pingPong);
    EXPECT_FALSE(shape.reverse);

    ASSERT_EQ(file->GetNumEmitters(), 3);
    // Indexes outside 0 to 2 return null.
    EXPECT_EQ(file->GetEmitter(-1), nullptr);
    EXPECT_EQ(file->GetEmitter(3), nullptr);
    EXPECT_EQ(file->GetEmitter(1)->GetName(), nullptr);
    // FindEmitter returns the first emitter with the name and matches case-sensitively, as the
    // "Fire" check below shows.
    auto* fire = static_cast<CEmberParticleEmitter*>(file->FindEmitter("fire"));
    ASSERT_EQ(fire, file->GetEmitter(0));  // the first of two with that name
    EXPECT_EQ(file->FindEmitter("Fire"), nullptr);
    const SEmitterDef& e = fire->GetDef();
    ASSERT_EQ(e.curves[kEAngle].keys.size(), 2u);
    EXPECT_TRUE(e.curves[kEAngle].smooth);
    EXPECT_EQ(e.curves[kEAngle].keys[0].extra[4], 5u);
    EXPECT_EQ(e.curves[kEAngle].keys[1].time, 50.0f);
    float wind[3];
    fire->GetWind(&wind[0], &wind[1], &wind[2]);
    EXPECT_EQ(wind[0], 3.0f);
    EXPECT_EQ(wind[1], -2.0f);
    EXPECT_EQ(e.colour[0], 0.25f);
    EXPECT_TRUE(e.evenSpacing);
    EXPECT_EQ(e.pointCount, 3u);
    EXPECT_EQ(e.shape, 1u);
    EXPECT_EQ(fire->GetAuxValue(), 7.5f);
    ASSERT_EQ(e.layers.size(), 2u);
    const SLayerDef& layer = *e.layers[0];
    EXPECT_EQ(layer.shape, &shape);
    // The second layer resolves to no shape and gets null rather than failing the load.
    EXPECT_EQ(e.layers[1]->shape, nullptr);
    EXPECT_TRUE(layer.additive);
    EXPECT_EQ(layer.directionMode, 2u);
    EXPECT_EQ(layer.angle, 90.0f);
    EXPECT_TRUE(layer.mirrorH);
    EXPECT_EQ(layer.flags, 4u);
    ASSERT_EQ(layer.gradient.keys.size(), 2u);
    EXPECT_EQ(layer.gradient.keys[1].rgba[3], 0.5f);
    EXPECT_EQ(layer.gradient.repeat, 2u);
    EXPECT_EQ(layer.curves[kLLife].keys[0].value, 50.0f);
    EXPECT_EQ(layer.curves[kLRate].keys[0].value, 20.0f);
    EXPECT_EQ(layer.curves[kLMeshSpinOverLife].keys[0].value, 1.0f);
    EXPECT_EQ(layer.attachment, 0.5f);
    EXPECT_TRUE(layer.newestFirst);
    EXPECT_EQ(layer.orientationMode, 1u);
    EXPECT_EQ(layer.rotation[2], 0.5f);
    ASSERT_EQ(layer.instances.size(), 2u);
    EXPECT_EQ(layer.instances[0].instance, &g.instances[0]);
    EXPECT_EQ(layer.instances[0].weight, 2u);
    EXPECT_TRUE(layer.instances[0].randomOrientation);
    EXPECT_EQ(layer.instances[1].instance, nullptr);
    EXPECT_TRUE(layer.sourceAlpha);
    EXPECT_EQ(layer.pivot[1], -0.5f);
    ASSERT_EQ(layer.children.size(), 1u);
    // Child emitters are read as full emitter definitions under their layer.
    const SEmitterDef& child = layer.children[0]->GetDef();
    EXPECT_EQ(child.name, "child");
    EXPECT_EQ(child.childMoment, 1u);
    EXPECT_EQ(child.layers[0]->burstSize, 3u);
    EXPECT_EQ(static_cast<CEmberParticleEmitter*>(file->GetEmitter(2))->GetAuxValue(), 1.0f);
}

TEST_F(EmberFileTest, EveryPrefixOfAValidFileThrows)
{
    const Bytes bytes = EmberTools::Write(EmberTools::SampleFile(false));
    // Cuts the file at every length from 0 up to one byte short of the whole; every cut must
    // throw.
    for (size_t length = 0; length < bytes.size(); ++length) {
        const std::string text = Thrown([&] { Load(library, Bytes(bytes.begin(), bytes.begin() + length)); });
        ASSERT_NE(text, "(nothing thrown)") << length;
        ASSERT_EQ(text.rfind("base: ", 0), std::string::npos) << length;  // always the kit's public exception
    }
}

TEST_F(EmberFileTest, UnusableGeometryIsRefused)
{
    // with copies the sample, applies one change and writes it, optionally damaged, so each case
    // differs from a loadable file in one way.
    auto with = [](auto change, const EmberTools::Damage& damage = {}) {
        EmberTools::EmberFile f = EmberTools::SampleFile(false);
        change(f);
        return EmberTools::Write(f, damage);
    };
    EmberTools::Damage tooManyFaces;
    tooManyFaces.meshFaces = CEmberAse::CGeomObject::kMaxFaces + 1;  // a vertex buffer beyond an int
    // Whatever the fault, every case must end in the same corrupted-file message with no path.
    const Bytes cases[] = {
        with([](EmberTools::EmberFile& f) { f.meshes[0].type = 2; }),
        with([](EmberTools::EmberFile& f) { f.meshes[0].channels.resize(129); }),
        with([](EmberTools::EmberFile& f) { f.meshes[0].faces[2] = 3; }),
        with([](EmberTools::EmberFile& f) { f.meshes[0].channels[0].faces[0] = 3; }),
        with([](EmberTools::EmberFile& f) { f.meshes[0].channels.clear(); }),
        with([](EmberTools::EmberFile& f) { f.meshes[0].channels[0].faces.clear(); }),
        // Child emitters nested without end.
        with([](EmberTools::EmberFile& f) {
            EmberTools::Emitter nested;
            // Builds 40 levels of emitter inside layer inside emitter, more than the reader
            // accepts.
            for (int i = 0; i < 40; ++i) {
                EmberTools::Layer layer;
                layer.children.push_back(nested);
                EmberTools::Emitter outer;
                outer.layers.push_back(layer);
                nested = outer;
            }
            f.emitters.push_back(nested);
        }),
        // More children per particle than may ever be alive.
        with([](EmberTools::EmberFile& f) {
            EmberTools::Layer layer;
            layer.children.resize(CEmberParticleEmitter::kMaxLiveChildren + 1);
            f.emitters[0].layers.push_back(layer);
        }),
        with([](EmberTools::EmberFile&) {}, tooManyFaces),
    };
    for (const Bytes& bytes : cases)
        EXPECT_EQ(Thrown([&] { Load(library, bytes); }), "Invalid or corrupted .ember file ");
}

TEST_F(EmberFileTest, MeshBufferFailuresCarryTheDeviceResult)
{
    const Bytes bytes = EmberTools::Write(EmberTools::SampleFile(false));
    // The device's failure code is carried into the message in parentheses; failCopy is reset
    // before the next check so only buffer creation fails there.
    device.failCopy = -7;
    EXPECT_EQ(Thrown([&] { Load(library, bytes); }), "Can't copy buffer data to mesh vertex buffer (-7)");
    device.failCopy = 0;
    device.failCreateBuffer = -3;
    EXPECT_EQ(Thrown([&] { Load(library, bytes); }), "Unable to create mesh vertex buffer (-3)");
    // A library never given a device through Init fails buffer creation with -1.
    CEmberParticleLibrary noDevice(16);
    EXPECT_EQ(Thrown([&] { Load(noDevice, bytes); }), "Unable to create mesh vertex buffer (-1)");
}
