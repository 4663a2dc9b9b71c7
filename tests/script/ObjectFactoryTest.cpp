/*
 * Tests ObjectFactory, which maps class names to registered factories and builds either GameNode
 * objects or shared BaseObject objects from a PropertyNode description or a Lua table. MadeNode
 * and MadeShared record which factory made them and whether they came from Lua or from a
 * description's id, and MadeBy turns a node into that record as text. The fixture registers Sprite
 * and Label node factories and a Font shared factory before each test. The tests cover lookup by
 * name, fallbacks, replacement, unknown names, null inputs, and a creation hook that overrides the
 * Lua lookup.
 */
#include <gtest/gtest.h>

#include <string>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "engine/core/ObjectFactory.h"
#include "engine/framework/GameNode.h"
#include "engine/io/PropertyNode.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaVar.h"
#include "tests/support/ScreenLog.h"
#include "tests/support/ReportCapture.h"

// Lives with the script tests: the core tests define stand-ins named
// KX2::PropertyNode, KX2::Sprite and KX2::Label of their own.
namespace KX2Test {
namespace {

using KX2::AbstractProperty;
using KX2::BaseObject;
using KX2::GameNode;
using KX2::LuaVar;
using KX2::ObjectFactory;
using KX2::SmartPtr;

// A node that remembers which class made it and from which description.
class MadeNode : public GameNode {
public:
    // The node's name is the factory's name, so MadeBy can read which registration built it.
    MadeNode(const std::string& maker, const std::string& from) : GameNode(maker), m_From(from) {}
    std::string m_From;

    // Builds MadeNode objects named after the name given at registration, so two registrations of
    // one class can be told apart.
    class _Factory : public KX2::Factory {
    public:
        explicit _Factory(const std::string& name) : m_Name(name) {}
        // Tagged "lua" when built from a table, and with the description's id when built from a
        // PropertyNode.
        SmartPtr<GameNode> CreateObject(const LuaVar&) override { return new MadeNode(m_Name, "lua"); }
        SmartPtr<GameNode> CreateObject(AbstractProperty* desc) override {
            return new MadeNode(m_Name, desc->GetId());
        }

    private:
        std::string m_Name;
    };
};

class MadeShared : public BaseObject {
public:
    explicit MadeShared(const std::string& from) : m_From(from) {}
    std::string m_From;

    // The shared counterpart of MadeNode::_Factory: the MadeShared it builds holds "lua" or the
    // description's id.
    class _Factory : public KX2::SharedFactory {
    public:
        boost::shared_ptr<BaseObject> CreateObject(const LuaVar&) override {
            return boost::make_shared<MadeShared>("lua");
        }
        boost::shared_ptr<BaseObject> CreateObject(AbstractProperty* desc) override {
            return boost::make_shared<MadeShared>(desc->GetId());
        }
    };
};

class ObjectFactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Factory.SetFactory("Sprite", boost::make_shared<MadeNode::_Factory>("Sprite"));
        m_Factory.SetFactory("Label", boost::make_shared<MadeNode::_Factory>("Label"));
        m_Factory.SetSharedFactory("Font", boost::make_shared<MadeShared::_Factory>());
    }

    // Gives "name/from", or "null" for a null node or one these factories did not make.
    std::string MadeBy(const SmartPtr<GameNode>& node) {
        auto* made = dynamic_cast<MadeNode*>(node.get());
        return made != nullptr ? made->GetName() + "/" + made->m_From : "null";
    }
    // Prefixes return so that a table constructor or nil comes back as a LuaVar.
    LuaVar Lua(const std::string& code) { return m_Lua->RunString("return " + code); }

    ObjectFactory m_Factory;
    boost::shared_ptr<KX2::LuaState> m_Lua = boost::make_shared<KX2::LuaState>();
};

TEST_F(ObjectFactoryTest, CreatesRegisteredClassesByName) {
    // Id title, class Label; the class picks the factory unless a class name is passed as well, as
    // in the next call.
    KX2::PropertyNode label("title", "Label");
    EXPECT_EQ(MadeBy(m_Factory.CreateObject(&label)), "Label/title");
    EXPECT_EQ(MadeBy(m_Factory.CreateObject("Sprite", &label)), "Sprite/title");

    // Tables whose class is missing, not a string, or nil itself all fall back to the Sprite
    // factory.
    struct Case {
        const char* table;
        const char* madeBy;
    } cases[] = {
        {"{class = 'Label'}", "Label/lua"},
        {"{}", "Sprite/lua"},
        {"{class = 5}", "Sprite/lua"},
        {"{class = {}}", "Sprite/lua"},
        {"nil", "Sprite/lua"},
    };
    for (const Case& c : cases) EXPECT_EQ(MadeBy(m_Factory.CreateObject(Lua(c.table))), c.madeBy) << c.table;

    KX2::PropertyNode font("default", "Font");
    auto shared = boost::dynamic_pointer_cast<MadeShared>(m_Factory.CreateSharedObject(&font));
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->m_From, "default");
    // Shared objects are found the same way, from a table's class field.
    shared = boost::dynamic_pointer_cast<MadeShared>(m_Factory.CreateSharedObject(Lua("{class = 'Font'}")));
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->m_From, "lua");
}

TEST_F(ObjectFactoryTest, LaterRegistrationReplacesTheFirst) {
    m_Factory.SetFactory("Sprite", boost::make_shared<MadeNode::_Factory>("Second"));
    // The second SetFactory for Sprite replaces the first, and the fallback for a classless table
    // uses the new one.
    EXPECT_EQ(MadeBy(m_Factory.CreateObject(Lua("{}"))), "Second/lua");
}

TEST_F(ObjectFactoryTest, UnknownNamesAreLoggedShownAndGiveNull) {
    ScreenLog log;
    ExpectReports reports;
    // A misspelt class is only logged; no report is raised, as the last line of the test checks.
    KX2::PropertyNode misspelt("title", "Sprit");
    EXPECT_FALSE(m_Factory.CreateObject(&misspelt));
    // The error entry, then the message box, which cannot be shown here.
    ASSERT_EQ(ScreenLog::Texts().size(), 2u);
    // The first log line names the class, the description's id and the name that was checked.
    EXPECT_EQ(ScreenLog::Texts()[0], "Type not found: Sprit in title (Check: Sprit)\n");
    EXPECT_NE(ScreenLog::Texts()[1].find(": Type not found: Sprit in title (Check: Sprit)"), std::string::npos);
    ScreenLog::Texts().clear();
    EXPECT_FALSE(m_Factory.CreateObject("Button", Lua("{x = 1}")));
    // From a table, the log dumps the table's contents in place of an id.
    EXPECT_EQ(ScreenLog::Texts()[0], "Type not found: Button in Lua {\n\t\"x\" = 1\n}\n\n");

    KX2::PropertyNode lower("title", "sprite");
    // Lookup is case-sensitive, and the node and shared tables are separate, so Sprite is not
    // found as a shared class.
    EXPECT_FALSE(m_Factory.CreateObject(&lower));
    EXPECT_FALSE(m_Factory.CreateSharedObject(&misspelt));
    EXPECT_FALSE(m_Factory.CreateSharedObject(Lua("{class = 'Sprite'}")));
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ObjectFactoryTest, MissingDescriptionsAndFactoriesAreReported) {
    ExpectReports reports;
    EXPECT_FALSE(m_Factory.CreateObject(static_cast<AbstractProperty*>(nullptr)));
    EXPECT_FALSE(m_Factory.CreateSharedObject(static_cast<AbstractProperty*>(nullptr)));
    // A null description is reported once on each path.
    EXPECT_EQ(reports.CountOf("prop"), 2u);

    // Unlike the node path, the shared path has no fallback: a missing or non-string class is
    // reported.
    EXPECT_FALSE(m_Factory.CreateSharedObject(Lua("{}")));
    EXPECT_FALSE(m_Factory.CreateSharedObject(Lua("{class = 3}")));
    EXPECT_EQ(reports.CountOf("ERROR_DETECTED"), 2u);
    EXPECT_EQ(reports.Reports().back().message, "A class must be provided!");

    // A null factory is reported when stored and never called.
    m_Factory.SetFactory("Empty", boost::shared_ptr<KX2::Factory>());
    m_Factory.SetSharedFactory("Empty", boost::shared_ptr<KX2::SharedFactory>());
    EXPECT_EQ(reports.CountOf("factory"), 2u);
    // Looking up Empty afterwards gives null on both paths.
    EXPECT_FALSE(m_Factory.CreateObject(Lua("{class = 'Empty'}")));
    EXPECT_FALSE(m_Factory.CreateSharedObject(Lua("{class = 'Empty'}")));
}

// A nodeFromLua hook: it receives the class name found in the table and builds a node tagged with
// that name.
GameNode* HookNode(const std::string& typeName, const LuaVar&, ObjectFactory*) {
    return new MadeNode("hook", typeName);
}

TEST_F(ObjectFactoryTest, HookReplacesTheLookup) {
    ObjectFactory::CreationHooks hooks;
    hooks.nodeFromLua = HookNode;
    m_Factory.SetCreationHooks(hooks);
    // The hook takes the class name even though no factory is registered for Anything.
    EXPECT_EQ(MadeBy(m_Factory.CreateObject(Lua("{class = 'Anything'}"))), "hook/Anything");
    KX2::PropertyNode label("title", "Label");
    // The hook covers only Lua tables; a description still goes through the registered Label
    // factory.
    EXPECT_EQ(MadeBy(m_Factory.CreateObject(&label)), "Label/title");
}

}  // namespace
}  // namespace KX2Test
