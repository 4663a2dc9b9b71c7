/*
 * Tests ParticleLibrary and EmberMemFile, the memory-backed file, against effects the fixture
 * writes. Load's results are checked as codes: 0 on success, -1 when a file is already loaded, -2
 * when the library has no manager, and -3 for a damaged or missing file. The tests also follow
 * which atlases the manager's ParticleDevice holds: a loaded library adds one, and releasing the
 * library removes it. They also check that a library and its emitters may outlive the manager.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/core/Log.h"
#include "engine/graphics/Image.h"
#include "engine/io/ArchiveType.h"
#include "engine/io/FileArchive.h"
#include "engine/particles/EmberMemFile.h"
#include "engine/particles/ParticleDevice.h"
#include "engine/particles/ParticleLibrary.h"
#include "particlekit/EmberInterfaces.h"
#include "tests/particles/ParticleFixture.h"
#include "tests/support/ReportCapture.h"

namespace {

using KX2::ArchiveType;
using KX2::EmberMemFile;
using KX2::ParticleLibrary;

// Copies the string's bytes into a new buffer of the same size; the buffer holds no terminating
// zero.
boost::shared_ptr<KX2::MemoryBuffer_t<unsigned char>> BufferOf(const std::string& bytes) {
    auto buffer = boost::make_shared<KX2::MemoryBuffer_t<unsigned char>>();
    buffer->CreateBuffer(static_cast<int32_t>(bytes.size()));
    std::memcpy(buffer->GetData(), bytes.data(), bytes.size());
    return buffer;
}

TEST(EmberMemFile, SeeksFromEachOriginAndReadsNoFurtherThanTheEnd) {
    EmberMemFile file(BufferOf("0123456789"));
    struct Case {
        int offset, origin, result, position;
    };
    // Origin 0 counts from the start, 1 from the current place and 2 back from the end, so offset
    // 4 from the end of ten bytes lands at 6. The unknown origin 7 returns 0 and leaves the place
    // at 6.
    const Case cases[] = {
        {3, 0, 3, 3}, {2, 1, 5, 5}, {-4, 1, 1, 1}, {0, 2, 10, 10}, {4, 2, 6, 6}, {5, 7, 0, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file.Seek(c.offset, c.origin), c.result) << c.offset << ", " << c.origin;
        EXPECT_EQ(file.Tell(), c.position);
    }
    char bytes[8] = {};
    EXPECT_EQ(file.Read(bytes, 8), 4) << "four bytes are left after 6";
    EXPECT_EQ(std::string(bytes, 4), "6789");
    EXPECT_EQ(file.Tell(), 10);
    EXPECT_EQ(file.Read(bytes, 1), 0);
    file.Seek(-3, 0);
    EXPECT_EQ(file.Read(bytes, 1), 0) << "before the start";
    KX2Test::ExpectReports reports;
    EXPECT_EQ(file.Write("x", 1), 0);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].message, "Not supported");
}

class ParticleLibraryTest : public KX2Test::ParticleTest {};

TEST_F(ParticleLibraryTest, LoadsByPathOrThroughMemoryAndHandsOutEmitters) {
    // A plain file is read by the kit itself, any other type through memory.
    for (int32_t type : {0, 2, 6}) {
        SCOPED_TRACE(type);
        ParticleLibrary library(m_Manager);
        EXPECT_EQ(library.Load("EFFECTS.ember", ArchiveType(type)), 0) << "found without regard to case";
        EXPECT_EQ(library.Load("effects.ember", ArchiveType(type)), -1) << "the first file stays";
        ASSERT_EQ(library.GetEmitterCount(), 3);
        EXPECT_EQ(library.GetEmitterName(1), "steady");
        // Indexes outside 0..2 give an empty name rather than failing, while HasEmitter matches
        // names by exact case, unlike the file lookup above.
        EXPECT_EQ(library.GetEmitterName(-1), "");
        EXPECT_EQ(library.GetEmitterName(3), "");
        EXPECT_TRUE(library.HasEmitter("third"));
        EXPECT_FALSE(library.HasEmitter("Third"));
        const auto emitter = library.CreateEmitter("burst");
        ASSERT_TRUE(emitter);
        EXPECT_STREQ(emitter->GetName(), "burst");
    }
}

TEST_F(ParticleLibraryTest, FailuresAreResultsAndNeverEndTheProgram) {
    EmberTools::Damage truncated;
    // One file is cut to 40 bytes, one gets a byte too many, and the third is never written; each
    // must give -3 through both read paths.
    truncated.truncateTo = 40;
    ASSERT_TRUE(EmberTools::WriteFile((m_Folder / "short.ember").string(),
                                      EmberTools::Write(KX2Test::TestEffects(), truncated)));
    EmberTools::Damage extra;
    extra.extraByte = true;
    ASSERT_TRUE(EmberTools::WriteFile((m_Folder / "long.ember").string(),
                                      EmberTools::Write(KX2Test::TestEffects(), extra)));
    for (const char* name : {"short.ember", "long.ember", "missing.ember"}) {
        for (int32_t type : {0, 2}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(type));
            ParticleLibrary library(m_Manager);
            EXPECT_EQ(library.Load(name, ArchiveType(type)), -3);
            EXPECT_FALSE(library.IsLoaded());
            EXPECT_FALSE(library.CreateEmitter("burst")) << "no file: no emitter, no report";
        }
    }
    EXPECT_TRUE(m_Manager->GetParticleDevice()->GetAtlases().empty()) << "a failed file keeps no texture";
    // A library made over an empty weak pointer has no manager, and Load answers -2.
    ParticleLibrary orphan{boost::weak_ptr<KX2::ParticleManager>()};
    EXPECT_EQ(orphan.Load("effects.ember", ArchiveType()), -2);
}

TEST_F(ParticleLibraryTest, AnUnknownEmitterIsReported) {
    const auto library = LoadedLibrary();
    KX2Test::ExpectReports reports;
    EXPECT_FALSE(library->CreateEmitter("fire"));
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].expression, "HasEmitter(emitterName)");
    EXPECT_EQ(reports.Reports()[0].message, "ParticleLibrary, emitter not found");
}

TEST_F(ParticleLibraryTest, TexturesGoBackWithTheLibraryWhileTheManagerLives) {
    auto library = LoadedLibrary();
    const auto device = m_Manager->GetParticleDevice();
    ASSERT_EQ(device->GetAtlases().size(), 1u);
    // One frame, from the single solid shape in TestEffects.
    EXPECT_EQ(device->GetAtlases()[0]->GetFrameCount(), 1);
    library.reset();
    EXPECT_TRUE(device->GetAtlases().empty());

    // A library may outlive its manager, and an emitter its library.
    library = LoadedLibrary();
    const auto emitter = library->CreateEmitter("steady");
    m_ParticleApp->SetParticleManager(boost::shared_ptr<KX2::ParticleManager>());
    m_Manager.reset();
    // The library is already loaded, so Load still answers -1 with the manager gone.
    EXPECT_EQ(library->Load("effects.ember", ArchiveType()), -1);
    library.reset();
    // The emitter must keep working after both its manager and its library have been released.
    emitter->Move(0.1f, 0.1f, 0, 0, 0, 1);
}

TEST_F(ParticleLibraryTest, TheParticleResourceLoadsItsLibrary) {
    UseEffectResources();
    const auto resources = m_App->GetResourceManager();
    // The section "fx" from UseEffectResources resolves "Effects" to a library bound to the
    // fixture's manager.
    const auto library = resources->GetParticleLibrary("Effects", "fx");
    ASSERT_TRUE(library);
    EXPECT_EQ(library->GetEmitterCount(), 3);
    EXPECT_EQ(library->GetManager(), m_Manager);
}

}  // namespace
