/*
 * Runs engine managers over the data folder bundled with the source tree, to check that its
 * manifest, Lua scripts, string files and resource list load the way the engine reads them. The
 * fixture makes that folder the working directory and installs a BundledApplication as the global
 * instance, then restores both in TearDown. That application builds a Lua state with an empty kxr
 * table, an object factory carrying the property, resource and script factories, and a data
 * manager on that factory. Each test then drives one manager directly, without a window or game
 * loop.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include <boost/make_shared.hpp>

#include "engine/core/ObjectFactory.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameNode.h"
#include "engine/framework/GameNodeGlue.h"
#include "engine/io/BasicProperties.h"
#include "engine/graphics/Renderer.h"
#include "engine/io/DataManager.h"
#include "engine/io/PropertyStore.h"
#include "engine/io/ResourceManager.h"
#include "engine/io/ResourceObject.h"
#include "engine/io/ResourceSection.h"
#include "engine/script/LuaIterator.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaVar.h"
#include "tests/support/ReportCapture.h"
#include "tests/support/TempHome.h"

namespace {

// The managers the bundled data files need, made the way the manifest's
// commands make them, with the bundled folder as the working directory.
class BundledApplication : public KX2::Application {
public:
    BundledApplication() : Application("properties/application.xml") {
        m_LuaState = boost::make_shared<KX2::LuaState>();
        // kxr starts as an empty table, so the bundled scripts find it when they add fields such
        // as kxr.clamp and kxr.GameNode.
        m_LuaState->GetGlobal("kxr").AssignNewTable();
        m_ObjectFactory = boost::make_shared<KX2::ObjectFactory>();
        m_BasicProperties = boost::make_shared<KX2::BasicProperties>();
        // The shared BasicProperties registered here is the object that GetBasicProperties later
        // returns, so data files loaded through the factory fill it.
        KX2::BasicProperties::Register(*m_ObjectFactory, m_BasicProperties);
        KX2::RegisterResourceFactories(*m_ObjectFactory);
        KX2::RegisterScriptResourceFactory(*m_ObjectFactory, m_LuaState);
        m_DataManager = boost::make_shared<KX2::DataManager>(m_ObjectFactory);
    }
};

class BundledData : public testing::Test {
protected:
    void SetUp() override {
        m_StartDirectory = std::filesystem::current_path();
        // From here on, relative paths such as properties/application.xml resolve inside the
        // bundled data folder. TearDown restores the starting directory so other tests keep their
        // usual one.
        std::filesystem::current_path(std::string(KX2_SOURCE_DIR) + "/data");
        m_App = new BundledApplication();
        // The shared pointer owns m_App. The raw pointer stays valid only until TearDown replaces
        // the instance with an empty one.
        KX2::Application::SetInstance(boost::shared_ptr<KX2::Application>(m_App));
    }
    void TearDown() override {
        KX2::Application::SetInstance({});
        std::filesystem::current_path(m_StartDirectory);
    }

    KX2::LuaState& Lua() { return *m_App->GetLuaState(); }

    KX2Test::TempHome m_Home;
    std::filesystem::path m_StartDirectory;
    BundledApplication* m_App = nullptr;
};

}  // namespace

TEST_F(BundledData, ManifestParsesAsAPropertyFile) {
    KX2::PropertyStore store;
    store.SetArchiveType(KX2::ARCHIVE_FILE);
    EXPECT_TRUE(store.IsValidXMLFile("properties/application.xml"));
}

TEST_F(BundledData, ConfigAndClassScriptsGiveNodesTheirHelpers) {
    Lua().RunFile("engine/config.lua");
    // clamp(12, 0, 10) caps 12 at the upper bound, giving 10.
    EXPECT_EQ(static_cast<double>(Lua().RunString("return kxr.clamp(12, 0, 10)")), 10.0);
    EXPECT_EQ(static_cast<double>(Lua().RunString("return kxr.gameWidth")), 800.0);

    KX2::SmartPtr<KX2::GameNode> node(new KX2::GameNode());
    // The node's Lua object must be a table, so that it can be bound to the global node and called
    // with method syntax.
    ASSERT_TRUE(node->GetLuaObject().IsTable());
    Lua().GetGlobal("node") = node->GetLuaObject();
    Lua().RunString("node:moveTo(3, 4) node:moveBy(1, -2) node:hide()");
    // moveTo(3, 4) followed by moveBy(1, -2) leaves the node at (3 + 1, 4 - 2) = (4, 2).
    EXPECT_FLOAT_EQ(node->GetX(), 4.0f);
    EXPECT_FLOAT_EQ(node->GetY(), 2.0f);
    EXPECT_FALSE(node->IsVisible());
    // position() returns 4 and 2, so x * 10 + y gives 42.
    EXPECT_EQ(static_cast<double>(Lua().RunString("local x, y = node:position() return x * 10 + y")), 42.0);

    // The script's fields are copied over the engine's functions: a shared
    // name would silently replace one for every node.
    std::set<std::string> engineNames;
    // kGameNodeMethods ends with an entry whose name is null, and that entry stops the walk.
    for (const luaL_Reg* method = KX2::kGameNodeMethods; method->name != nullptr; ++method) {
        engineNames.insert(method->name);
    }
    const KX2::LuaVar scriptTable = Lua().RunString("return kxr.GameNode");
    ASSERT_TRUE(scriptTable.IsTable());
    // Every key of kxr.GameNode must be missing from the engine's method names. A key that clashes
    // is printed with the failure.
    for (KX2::LuaIterator<KX2::LuaVar> field = scriptTable.Begin(); field != scriptTable.End(); ++field) {
        EXPECT_EQ(engineNames.count(static_cast<std::string>(field.GetKey())), 0u)
            << static_cast<std::string>(field.GetKey());
    }

    // Sprite.lua runs only after config.lua here. The check needs nothing more than
    // kxr.Sprite.size being a function.
    Lua().RunFile("engine/Sprite.lua");
    EXPECT_TRUE(Lua().RunString("return type(kxr.Sprite.size) == 'function'").ConvertToBool());
}

TEST_F(BundledData, DataFilesFillTheStringsTheEngineReads) {
    // Both files are queued first, and then a single Reload reads them into the shared
    // BasicProperties.
    m_App->GetDataManager()->AddDataFile("properties/strings.xml");
    m_App->GetDataManager()->AddDataFile("properties/game.xml");
    m_App->GetDataManager()->Reload();
    KX2::BasicProperties& strings = *m_App->GetBasicProperties();
    EXPECT_EQ(strings.GetString("GAME_TITLE"), "Velmorant");
    // Each of these IDs must be present in the loaded strings. Only presence is checked, not the
    // text.
    for (const char* id : {"CTEXT_WIN7_NO_FULLSCREEN", "CTEXT_WIN7_NO_FULLSCREEN_HEADER", "CTEXT_ERROR",
                           "CTEXT_ERROR_HELP", "CTEXT_ERROR_NO_DRIVER", "CTEXT_ERROR_WRONG_DIRECTX",
                           "CTEXT_ERROR_NO_HARDWARESUPPORT", "CTEXT_ERROR_WRONG_DRIVER", "HIGHSCORES_VERSION",
                           "PLAYERS_VERSION"}) {
        EXPECT_TRUE(strings.HasString(id)) << id;
    }
}

TEST_F(BundledData, ResourceListHasTheDevSection) {
    // The pictures and fonts need a renderer only once they load.
    KX2::RegisterRendererResourceFactories(*m_App->GetObjectFactory(), boost::shared_ptr<KX2::Renderer>());
    // The manager reads the list when ReloadResources runs. The dev section must then hold each
    // ID, with a file that exists relative to the bundled folder.
    auto manager = KX2::ResourceManager::Create(m_App->GetLuaState());
    manager->AddResourceList("properties/resources.xml");
    manager->ReloadResources();
    boost::shared_ptr<KX2::ResourceSection> dev = manager->GetSection("dev");
    ASSERT_TRUE(dev);
    for (const char* id : {"FONT_DEFAULT", "IMAGE_MISSING", "IMAGE_ERROR"}) {
        boost::shared_ptr<KX2::ResourceObject> resource = dev->GetResource(id);
        ASSERT_TRUE(resource) << id;
        EXPECT_TRUE(std::filesystem::is_regular_file(resource->GetFileName())) << resource->GetFileName();
    }
    // The manager's thread is stopped before the test returns and TearDown clears the application.
    manager->StopThread();
}
