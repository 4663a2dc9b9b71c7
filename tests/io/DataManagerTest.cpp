/*
 * Runs the data manager inside a small application. That application registers the
 * basic-properties store, a recording factory for "Thing" elements and the blueprint factory on
 * one object factory. The tests check the order of the load passes, that later data files override
 * earlier ones, how blueprints inherit setups, and how BasicProperties parses, falls back and
 * reports values. The application must be installed as the instance before Reload, and the test
 * clears the instance at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/core/ObjectFactory.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameNode.h"
#include "engine/io/BasicProperties.h"
#include "engine/io/DataManager.h"
#include "engine/io/PropertyValue.h"
#include "tests/io/IoTestSupport.h"
#include "tests/support/ReportCapture.h"

namespace {

// Makes plain game nodes and remembers, in order, the ids it was given.
class ThingFactory : public KX2::Factory {
public:
    // Building from a script value is not exercised here and yields an empty pointer.
    KX2::SmartPtr<KX2::GameNode> CreateObject(const KX2::LuaVar&) override { return {}; }
    KX2::SmartPtr<KX2::GameNode> CreateObject(KX2::AbstractProperty* desc) override
    {
        // SetProperties runs before the entry is recorded, so the recorded X is the one the node
        // got from its description, inherited values included. The static_cast to int cuts off any
        // fraction.
        KX2::SmartPtr<KX2::GameNode> node(new KX2::GameNode());
        node->SetProperties(static_cast<KX2::PropertyNode*>(desc));
        created.push_back(desc->GetId() + "@" + std::to_string(static_cast<int>(node->GetX())));
        return node;
    }
    // One "id@x" entry for each CreateObject call, in call order.
    std::vector<std::string> created;
};

class DataApplication : public KX2::Application {
public:
    DataApplication() : KX2::Application("manifest.xml")
    {
        m_ObjectFactory = boost::make_shared<KX2::ObjectFactory>();
        m_BasicProperties = boost::make_shared<KX2::BasicProperties>();
        KX2::BasicProperties::Register(*m_ObjectFactory, m_BasicProperties);
        // Every "Thing" element in the data files is built by the recording factory.
        m_ObjectFactory->SetFactory("Thing", things);
        m_ObjectFactory->SetFactory("Blueprint", boost::make_shared<KX2::Blueprint::_Factory>());
        // The data manager is made last, so it gets the factory with all registrations in place.
        m_DataManager = boost::make_shared<KX2::DataManager>(m_ObjectFactory);
    }
    // The default member initializer runs before the constructor body, so things is already set
    // when SetFactory uses it.
    boost::shared_ptr<ThingFactory> things = boost::make_shared<ThingFactory>();
};

class DataManagerTest : public KX2Test::DataFolderTest {};

}  // namespace

TEST_F(DataManagerTest, LoadPassesRunInOrderAndLaterFilesWin)
{
    // one.xml has top-level values, properties, blueprints and a scene. two.xml overrides TIME and
    // SCENE_A and is the only file that defines setup "base".
    WriteFile("one.xml",
              "<root><Integer id=\"TIME\">5</Integer>"
              "<Node id=\"properties\"><Integer id=\"M\" value=\"3\"/><Thing id=\"late\" setup=\"base\"/></Node>"
              "<Thing id=\"made\" x=\"4\"/>"
              "<Node id=\"blueprints\"><Thing id=\"BUTTON\" setup=\"base\" y=\"2\"/><Integer id=\"VALUE\">1</Integer></Node>"
              "<Node id=\"scenes\"><Thing id=\"SCENE_A\" x=\"1\"/></Node></root>");
    WriteFile("two.xml",
              "<root><Integer id=\"TIME\">7</Integer>"
              "<Node id=\"setups\"><Thing id=\"base\" x=\"9\" name=\"fromSetup\"/></Node>"
              "<Node id=\"scenes\"><Thing id=\"SCENE_A\" x=\"2\"/></Node></root>");
    // The raw pointer stays usable after the shared_ptr passed to SetInstance takes ownership.
    auto* app = new DataApplication();
    KX2::Application::SetInstance(boost::shared_ptr<KX2::Application>(app));
    auto manager = app->GetDataManager();
    manager->AddDataFile("one.xml");
    manager->AddDataFile("two.xml");
    manager->Reload();

    // Top level first, then the setups, then (after inheriting) the properties.
    EXPECT_EQ(app->things->created, (std::vector<std::string>{"made@4", "base@9", "late@9"}));
    // TIME is 5 in one.xml and 7 in two.xml; the later file wins.
    EXPECT_EQ(app->GetBasicProperties()->GetInteger("TIME"), 7);
    // M gives its value in an attribute rather than as element text.
    EXPECT_EQ(app->GetBasicProperties()->GetInteger("M"), 3);
    // Scenes are kept as descriptions; SCENE_A's x is two.xml's "2".
    EXPECT_EQ(manager->GetScenes().GetNode("SCENE_A")->GetString("x"), "2");
    // The Integer inside the blueprints node does not become a blueprint.
    EXPECT_EQ(manager->GetBlueprint("VALUE"), nullptr);

    // A blueprint inherits a setup that only the later file defines.
    KX2::SmartPtr<KX2::GameNode> button = manager->CreateFromBlueprint("BUTTON");
    ASSERT_TRUE(button.get());
    EXPECT_EQ(button->GetName(), "fromSetup");
    EXPECT_FLOAT_EQ(button->GetX(), 9.0f);
    EXPECT_FLOAT_EQ(button->GetY(), 2.0f);

    // Any description tagged "Blueprint" is built from the blueprint of its id.
    auto reference = boost::make_shared<KX2::PropertyNode>("BUTTON", "Blueprint");
    KX2::SmartPtr<KX2::GameNode> built = app->GetObjectFactory()->CreateObject(reference.get());
    ASSERT_TRUE(built.get());
    EXPECT_EQ(built->GetName(), "fromSetup");
    // Clears the instance so later tests do not see this application.
    KX2::Application::SetInstance({});
}

// Each typed getter returns 0, 0.0 or false for a missing id and reports only on the first miss.
TEST_F(DataManagerTest, BasicPropertiesReportMissingValuesOnce)
{
    KX2::BasicProperties properties;
    for (const char* type : {"Integer", "Float", "Boolean"}) {
        // A new capture for each type, so the count is for that id alone.
        KX2Test::ExpectReports reports;
        const std::string id = std::string("MISSING_") + type;
        const auto read = [&] {
            if (std::string(type) == "Integer") return properties.GetInteger(id) == 0;
            if (std::string(type) == "Float") return properties.GetFloat(id) == 0.0f;
            return properties.GetBoolean(id) == false;
        };
        EXPECT_TRUE(read());
        EXPECT_TRUE(read());
        EXPECT_EQ(reports.Count(), 1u) << type;
    }
}

TEST_F(DataManagerTest, BasicPropertiesStoreByTypeWithThePlatformFallback)
{
    KX2::BasicProperties properties;
    const struct {
        const char* type;
        const char* id;
        const char* text;
    } values[] = {{"Integer", "HEX", "#FF"},      {"Boolean", "FLAG", "False"}, {"Float", "RATE", "0.5"},
                  {"String", "TITLE_WIN", "Velmorant"}, {"String", "PLAIN", "text"}};
    for (const auto& v : values) {
        KX2::PropertyValue value(v.id, v.type, v.text);
        properties.CreateObject(&value);
    }
    // "#FF" is read as hexadecimal, 255.
    EXPECT_EQ(properties.GetInteger("HEX"), 255);
    EXPECT_TRUE(properties.GetBoolean("FLAG"));
    EXPECT_FLOAT_EQ(properties.GetFloat("RATE"), 0.5f);
    // TITLE_WIN is stored, but GetString("TITLE") still finds it through the _WIN fallback, while
    // HasString checks only the exact id.
    EXPECT_EQ(properties.GetString("TITLE"), "Velmorant");
    EXPECT_FALSE(properties.HasString("TITLE"));
    EXPECT_EQ(properties.GetString("PLAIN"), "text");

    KX2Test::ExpectReports reports;
    EXPECT_EQ(properties.GetString("NOPE"), "");
    EXPECT_EQ(properties.GetString("NOPE"), "");
    EXPECT_FALSE(properties.HasString("NOPE"));
    KX2::PropertyValue odd("X", "Color", "1");
    properties.CreateObject(&odd);
    // Three reports: GetString on the missing NOPE reports on both calls, unlike the typed
    // getters, and the unknown type "Color" reports once; HasString adds none.
    EXPECT_EQ(reports.CountOf("ERROR_DETECTED"), 3u);
}
