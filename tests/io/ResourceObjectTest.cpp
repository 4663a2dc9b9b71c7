/*
 * Tests the behaviour that every resource kind shares, mostly through FakeResource: archive names,
 * file names, status and error texts, and Equals. It also tests how a ResourceSection builds its
 * resources from a stored list, and how the sound, stream, particle and script kinds load through
 * a manager. Nodes are built by hand with Node and AddValue, or resources are set up from Lua
 * tables, so both ways of describing a resource are checked against the same expectations.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <boost/make_shared.hpp>

#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyStore.h"
#include "engine/io/PropertyValue.h"
#include "engine/io/PropertyVector.h"
#include "engine/io/ResourceManager.h"
#include "engine/io/ResourceSection.h"
#include "engine/io/ResourceSound.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaVar.h"
#include "engine/sound/Sound.h"
#include "engine/sound/SoundStream.h"
#include "tests/io/ResourceTestSupport.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/ReportCapture.h"

using KX2Test::FakeResource;

namespace {

class ResourceObjectTest : public KX2Test::ResourceTest {};

// PropertyNode takes the id first and the type second, the reverse of this helper's parameter
// order.
boost::shared_ptr<KX2::PropertyNode> Node(const std::string& type, const std::string& id = "r")
{
    return boost::make_shared<KX2::PropertyNode>(id, type);
}

void AddValue(KX2::PropertyNode& node, const std::string& id, const std::string& text)
{
    node.AddPropertyValue(new KX2::PropertyValue(id, "String", text));
}

}  // namespace

TEST_F(ResourceObjectTest, ArchiveNamesAreExact)
{
    const struct {
        const char* name;
        int32_t expected;
    } cases[] = {{"file", 0}, {"zip", 2}, {"encryptfile", 4}, {"encryptzip", 6},
                 {"ZIP", 1}, {"Zip", 1}, {"", 1}};
    auto lua = boost::make_shared<KX2::LuaState>();
    for (const auto& c : cases) {
        auto node = Node("Fake");
        AddValue(*node, "archive", c.name);
        FakeResource fromNode;
        fromNode.SetProperties(node.get());
        EXPECT_EQ(fromNode.GetArchiveType().GetValue(), c.expected) << c.name;

        FakeResource fromLua;
        fromLua.Setup(lua->RunString(std::string("return {archive='") + c.name + "'}"));
        EXPECT_EQ(fromLua.GetArchiveType().GetValue(), c.expected) << c.name;
    }
}

TEST_F(ResourceObjectTest, FileNamesAreStandardAndStayInTheDataFolder)
{
    auto lua = boost::make_shared<KX2::LuaState>();
    FakeResource resource;
    // The Lua text holds one backslash, which is turned into a slash, and the whole name is
    // lowercased.
    resource.Setup(lua->RunString("return {file='Sounds\\\\Click.OGG'}"));
    EXPECT_EQ(resource.GetFileName(), "sounds/click.ogg");
    // A file value that is not a string leaves the earlier name in place.
    resource.Setup(lua->RunString("return {file=12}"));
    EXPECT_EQ(resource.GetFileName(), "sounds/click.ogg");

    // Absolute paths, drive names, and paths that climb out of the data folder with ".." are
    // refused. Each refusal leaves the name empty and makes one report.
    for (const char* unsafe : {"/etc/passwd", "../secret.png", "sounds/../../x.ogg", "C:\\x.png"}) {
        KX2Test::ExpectReports reports;
        auto node = Node("Fake");
        AddValue(*node, "file", unsafe);
        FakeResource refused;
        refused.SetProperties(node.get());
        EXPECT_EQ(refused.GetFileName(), "") << unsafe;
        EXPECT_EQ(reports.CountOf("ERROR_DETECTED"), 1u) << unsafe;
    }
}

TEST_F(ResourceObjectTest, StatusTextAndErrors)
{
    FakeResource resource;
    auto node = Node("Fake");
    AddValue(*node, "file", "Sounds\\Click.OGG");
    resource.SetProperties(node.get());
    // Before loading, the status text is only the quoted, normalised file name.
    EXPECT_EQ(resource.GetStatusText(), "\"sounds/click.ogg\"");
    {
        KX2Test::ExpectReports reports;
        resource.SetError(3);
        // Marking a resource loaded with an error set makes one "Resource error: " report.
        resource.MarkLoaded();
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.Reports()[0].message.rfind("Resource error: ", 0), 0u);
    }
    EXPECT_EQ(resource.GetStatusText(), "\"sounds/click.ogg\" Loaded. Error: File not found. [3]");
    {
        KX2Test::ExpectReports reports;
        // Code 9 has no text of its own and reads "Unknown.".
        resource.SetError(9);
        EXPECT_EQ(resource.GetErrorText(), "Unknown.");
    }
    resource.SetError(-1);  // silent
    EXPECT_EQ(resource.GetErrorText(), "None.");
    resource.Unload();
    EXPECT_FALSE(resource.IsLoaded());
}

TEST_F(ResourceObjectTest, EqualsComparesFileNamesOnly)
{
    KX2::ResourceSound sound;
    FakeResource fake;
    FakeResource empty;
    auto node = Node("Fake");
    AddValue(*node, "file", "a.ogg");
    sound.SetProperties(node.get());
    fake.SetProperties(node.get());
    // The comparison ignores the kind: a sound and a fake with the same file are equal.
    EXPECT_TRUE(sound.Equals(&fake));
    // An empty file name is never equal, not even to the same object.
    EXPECT_FALSE(empty.Equals(&empty));
    KX2Test::ExpectReports reports;
    EXPECT_FALSE(fake.Equals(nullptr));
    EXPECT_EQ(reports.CountOf("object != 0"), 1u);
}

TEST_F(ResourceObjectTest, SectionDescription)
{
    WriteFile("list.xml",
              "<root><Vector id=\"Sections\">"
              "<Section name=\"a\" ondemand=\"False\"><Fake id=\"x\"/><Vector id=\"v\"/></Section>"
              "<Section name=\"b\" ondemand=\"false\"><Fake id=\"y\"/></Section>"
              "<Section name=\"c\"/>"
              "</Vector></root>");
    KX2::PropertyStore store("list.xml");
    ASSERT_TRUE(store.LoadFiles());
    auto sections = store.GetVector("Sections");
    ASSERT_EQ(sections->GetSize(), 3);
    KX2::ResourceSection a, b, c;
    a.SetProperties(sections->GetNode(0).get());
    b.SetProperties(sections->GetNode(1).get());
    c.SetProperties(sections->GetNode(2).get());
    // Only the exact text "false" means false.
    EXPECT_TRUE(a.IsOnDemand());
    EXPECT_TRUE(a.IsLoaded());
    EXPECT_EQ(a.GetUnitsTotal(), 1);  // the vector made no resource
    EXPECT_FALSE(b.IsOnDemand());
    EXPECT_FALSE(b.IsLoaded());
    // A section with no resources has nothing left to load.
    EXPECT_TRUE(c.IsLoaded());
    KX2Test::ExpectReports reports;
    // Asking a loaded section for the next object to load fails the !IsLoaded() check and gives
    // nothing.
    EXPECT_FALSE(c.GetObjectToLoad());
    EXPECT_EQ(reports.CountOf("!IsLoaded()"), 1u);
}

TEST_F(ResourceObjectTest, SectionReportsBadItems)
{
    WriteFile("list.xml", "<root><Vector id=\"Sections\"><Section><Unknown id=\"u\"/></Section></Vector></root>");
    KX2::PropertyStore store("list.xml");
    ASSERT_TRUE(store.LoadFiles());
    KX2Test::ExpectReports reports;
    KX2::ResourceSection section;
    section.SetProperties(store.GetVector("Sections")->GetNode(0).get());
    // A section without a name fails one check, and an unknown resource type fails another and
    // adds no resource.
    EXPECT_EQ(reports.CountOf("node->HasProperty(PROP_NAME)"), 1u);
    EXPECT_EQ(reports.CountOf("object != 0"), 1u);
    EXPECT_EQ(section.GetUnitsTotal(), 0);

    auto duplicate = boost::make_shared<FakeResource>();
    section.InsertResource("d", duplicate);
    section.InsertResource("d", boost::make_shared<FakeResource>());
    // Inserting an id twice reports once, and the second resource replaces the first.
    EXPECT_EQ(reports.CountOf("!HasResource(resourceName)"), 1u);
    EXPECT_NE(section.GetResource("d"), duplicate);
}

// Sound, stream and particle files are checked the same way: one that is
// there but may not be read says why.
TEST_F(ResourceObjectTest, DataFilesThatCannotBeReadSayWhy)
{
    WriteFile("sounds/locked.ogg", "x");
    WriteFile("hidden/click.ogg", "x");
    std::filesystem::permissions("sounds/locked.ogg", std::filesystem::perms::none);
    std::filesystem::permissions("hidden", std::filesystem::perms::none);
    KX2Test::OrdinaryUser::GiveTo(m_Folder.string());
    KX2::ResourceManager manager;
    KX2Test::OrdinaryUser user;
    if (!user.SkipReason().empty()) GTEST_SKIP() << user.SkipReason();
    for (const char* file : {"sounds/locked.ogg", "hidden/click.ogg", "sounds/gone.ogg"}) {
        SCOPED_TRACE(file);
        // Only the missing file reads "File not found."; the file and the folder that cannot be
        // read give the system's reason.
        const std::string error = std::string(file) == "sounds/gone.ogg" ? "File not found." : "Permission denied";
        KX2::ResourceSound sound;
        KX2::ResourceStream stream;
        KX2::ResourceParticle particle;
        // All three kinds are given the same "Sound" node, so each one runs its own file check on
        // the same name.
        for (KX2::ResourceObject* resource : {static_cast<KX2::ResourceObject*>(&sound),
                                              static_cast<KX2::ResourceObject*>(&stream),
                                              static_cast<KX2::ResourceObject*>(&particle)}) {
            auto node = Node("Sound");
            AddValue(*node, "file", file);
            resource->SetProperties(node.get());
            KX2Test::ExpectReports reports;
            resource->Load(manager);
            EXPECT_EQ(resource->GetError(), 3);
            EXPECT_EQ(resource->GetStatusText(), "\"" + std::string(file) + "\" Loaded. Error: " + error + " [3]");
        }
    }
}

TEST_F(ResourceObjectTest, SoundStreamAndScriptKinds)
{
    WriteFile("click.ogg", "x");
    WriteFile("music/song.ogg", "x");
    WriteFile("music/song.xml",
              "<root><Vector id=\"SyncPoints\"><Point value=\"100\"/><Point value=\"250\"/></Vector></root>");
    WriteList("resources.xml",
              "<Section name=\"s\">"
              "<Sound id=\"click\" file=\"click.ogg\" volume=\"0.5\"/>"
              "<Sound id=\"gone\" file=\"gone.ogg\"/>"
              "<Stream id=\"song\" file=\"music/song.ogg\" syncpointsfile=\"music/song.xml\"/>"
              "<Stream id=\"bare\" file=\"music/song.ogg\" syncpointsfile=\"music/none.xml\"/>"
              "<Particle id=\"fx\" file=\"click.ogg\"/>"
              "</Section>");
    auto manager = MakeManager();
    manager->StopThread();
    // Without audio a sound loads at once and counts as loaded.
    auto click = manager->GetSound("click", "s");
    ASSERT_TRUE(click);
    EXPECT_FLOAT_EQ(click->GetVolumeMul(), 0.5f);
    EXPECT_FLOAT_EQ(click->GetPitchMul(), 1.0f);

    // The sync points file is read into the stream's list in its listed order.
    auto song = boost::dynamic_pointer_cast<KX2::SoundStream>(manager->GetResourceData("song", "s"));
    ASSERT_TRUE(song);
    ASSERT_EQ(song->GetSyncPoints().size(), 2);
    EXPECT_EQ(song->GetSyncPoints()[0], 100u);
    EXPECT_EQ(song->GetSyncPoints()[1], 250u);
    EXPECT_FLOAT_EQ(song->GetPanning(), 0.0f);
    // A missing sync points file leaves the list empty, without adding a report of its own.
    auto bare = boost::dynamic_pointer_cast<KX2::SoundStream>(manager->GetResourceData("bare", "s"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->GetSyncPoints().size(), 0);

    KX2Test::ExpectReports reports;
    EXPECT_FALSE(manager->GetSound("gone", "s"));
    // No particle manager here: the library cannot load.
    EXPECT_FALSE(manager->GetParticleLibrary("fx", "s"));
    // A lookup of another kind gives nothing rather than a wrong cast.
    EXPECT_FALSE(manager->GetParticleLibrary("click", "s"));
    // The four reports are two load errors, for the missing sound and for the particle library,
    // and two refusals when the getters are asked for these failed resources.
    EXPECT_EQ(reports.CountOf("ERROR_DETECTED"), 4u);  // two resource errors, two refusals

    KX2::ResourceScript script;
    // A script resource counts as loaded as soon as it is made.
    EXPECT_TRUE(script.IsLoaded());
    EXPECT_EQ(script.GetObject().get(), nullptr);  // not owned by a shared pointer here
}
