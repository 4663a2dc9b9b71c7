/*
 * Tests how the shared object factory builds game nodes from either a property description or a
 * Lua table, and how GameNode::Setup and SetProperties fill in children. SetUp registers a plain
 * "GameNode" factory and a "Counting" factory so descriptions can name either class, and
 * CountingNode tallies which configuration path ran. The tests check that each path configures a
 * new node exactly once, that registering a name again swaps the class it makes, that Setup
 * appends children while SetProperties replaces them, and that mistyped keys, non-table
 * descriptions and self-nesting or too-deep descriptions are skipped or cut off with a report.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/framework/ClassFactories.h"
#include "engine/framework/GameTree.h"
#include "engine/io/PropertyValue.h"
#include "engine/io/PropertyVector.h"
#include "tests/framework/LuaNodeFixture.h"

namespace KX2 {
namespace {

// Counts how it was configured.
class CountingNode : public GameNode {
public:
    // Counts the property path, then forwards to the base so the node still takes its name from
    // the description.
    void SetProperties(PropertyNode* desc) override {
        ++m_PropertyCalls;
        GameNode::SetProperties(desc);
    }
    // Counts the Lua path, then forwards so the table's keys are still applied.
    void Setup(const LuaVar& desc) override {
        ++m_SetupCalls;
        GameNode::Setup(desc);
    }
    // Gives the test the base's reference count, so it can see the count is 1 while only the
    // returned SmartPtr holds the node.
    int32_t RefCount() const { return m_RefCount; }
    int m_PropertyCalls = 0;
    int m_SetupCalls = 0;

    // The nested factory is what SetFactory registers under a class name; OtherNode's serves as
    // the replacement in the first test.
    class _Factory : public NodeFactory<CountingNode> {};
};

class OtherNode : public GameNode {
public:
    class _Factory : public NodeFactory<OtherNode> {};
};

class ClassFactoryTest : public KX2Test::LuaNodeTest {
protected:
    void SetUp() override {
        LuaNodeTest::SetUp();
        // This is the application-wide factory, so the registrations below also serve nodes that
        // GameNode::Setup creates for its children.
        m_Factory = Application::Instance()->GetObjectFactory();
        m_Factory->SetFactory("GameNode", GameNode::_Factory::Create());
        m_Factory->SetFactory("Counting", boost::shared_ptr<Factory>(new CountingNode::_Factory));
    }
    boost::shared_ptr<ObjectFactory> m_Factory;
};

// Each description reaches only the hook of its own kind: properties call SetProperties, a Lua
// table calls Setup.
TEST_F(ClassFactoryTest, PropertyAndLuaDescriptionsConfigureTheNewNodeOnce) {
    PropertyNode desc("hero", "Counting");
    desc.AddPropertyValue(new PropertyValue("name", std::string("hero"), true));
    SmartPtr<GameNode> fromProperties = m_Factory->CreateObject(&desc);
    auto* counted = dynamic_cast<CountingNode*>(fromProperties.get());
    ASSERT_NE(nullptr, counted);
    EXPECT_EQ(1, counted->RefCount());
    EXPECT_EQ(1, counted->m_PropertyCalls);
    // The property path must not also run Setup.
    EXPECT_EQ(0, counted->m_SetupCalls);
    EXPECT_EQ("hero", counted->GetName());

    SmartPtr<GameNode> fromLua = m_Factory->CreateObject(Run("return {class = 'Counting', name = 'lua'}"));
    counted = dynamic_cast<CountingNode*>(fromLua.get());
    ASSERT_NE(nullptr, counted);
    EXPECT_EQ(1, counted->m_SetupCalls);
    // A different node from the first, so both counters start at zero again.
    EXPECT_EQ(0, counted->m_PropertyCalls);
    EXPECT_EQ("lua", counted->GetName());

    // Registering an existing name replaces its entry: the same "Counting" description now yields
    // an OtherNode.
    m_Factory->SetFactory("Counting", boost::shared_ptr<Factory>(new OtherNode::_Factory));
    SmartPtr<GameNode> replaced = m_Factory->CreateObject(&desc);
    EXPECT_NE(nullptr, dynamic_cast<OtherNode*>(replaced.get()));
}

TEST_F(ClassFactoryTest, SetupAddsChildrenAndSetPropertiesReplacesThem) {
    SmartPtr<GameNode> parent(new GameNode("parent"));
    // The bare 5 in the list is not a table and is skipped without stopping the entries after it,
    // so "two" is still made.
    parent->Setup(Run("return {children = {{class = 'GameNode', name = 'one'}, 5, "
                      "{class = 'Counting', name = 'two'}}}"));
    EXPECT_NE(nullptr, parent->GetChild("one", false));
    EXPECT_NE(nullptr, parent->GetChild("two", false));
    // A second Setup appends: "one" survives next to the new "three".
    parent->Setup(Run("return {children = {{class = 'GameNode', name = 'three'}}}"));
    EXPECT_NE(nullptr, parent->GetChild("one", false));
    EXPECT_EQ("three", parent->GetChild("three", false)->GetName());

    PropertyNode desc("parent", "GameNode");
    const boost::shared_ptr<PropertyVector> children = desc.AddVector("children");
    children->AddNode("four", "GameNode")->AddPropertyValue(new PropertyValue("name", std::string("four"), true));
    // A plain value in the vector is no node description and makes no child.
    children->AddPropertyValue(new PropertyValue("skipped", std::string("String"), "text"));
    // SetProperties first drops every existing child, so only "four" remains, with no sibling.
    parent->SetProperties(&desc);
    EXPECT_EQ(nullptr, parent->GetChild("one", false));
    EXPECT_EQ(nullptr, parent->GetChild("three", false));
    ASSERT_NE(nullptr, parent->GetFirstChild());
    EXPECT_EQ("four", parent->GetFirstChild()->GetName());
    EXPECT_EQ(nullptr, parent->GetFirstChild()->GetSibling());
}

TEST_F(ClassFactoryTest, SetupIgnoresMistypedKeysAndRefusesSelfNestedSetups) {
    SmartPtr<GameNode> node(new GameNode("keep"));
    node->SetPosition(1.0f, 2.0f);
    // Every key has the wrong type (name a table, x a string, visible a number, tag a boolean), so
    // each is ignored and the earlier name, position and visibility stay.
    node->Setup(Run("return {name = {}, x = 'far', visible = 0, tag = true}"));
    EXPECT_EQ("keep", node->GetName());
    EXPECT_FLOAT_EQ(1.0f, node->GetX());
    EXPECT_TRUE(node->IsVisible());
    KX2Test::ExpectReports reports;
    // The table holds itself as its own setup: the name is applied once and the self-nesting is
    // refused with a single report.
    node->Setup(Run("local d = {name = 'deep'} d.setup = d return d"));
    EXPECT_EQ("deep", node->GetName());
    EXPECT_EQ(1u, reports.CountOf("ERROR_DETECTED"));
    // A non-table description is refused with a report naming the failed check.
    node->Setup(Run("return 5"));
    EXPECT_EQ(1u, reports.CountOf("desc.IsTable()"));
}

// Each description nests as deep as the bound allows and no deeper, with one
// report: it neither recurses without end nor fans out.
TEST_F(ClassFactoryTest, ChildrenThatListThemselvesOrNestTooDeepAreRefused) {
    // Per case: the Lua code, the expected depth, the node count summed over all levels, and the
    // expected number of reports.
    const struct {
        const char* code;
        int depth;  // of the deepest node made
        int nodes;
        size_t reports;
    } cases[] = {
        {"local d = {class = 'GameNode'} d.children = {d} return d", 1, 1, 1},
        {"local d = {class = 'GameNode'} d.children = {d, d} return d", 1, 2, 2},
        {"local d = {class = 'GameNode'} d.children = {{class = 'GameNode', children = {d}}} return d", 2, 2, 1},
        {"local root = {class = 'GameNode'} local d = root for i = 1, 200 do "
         "local n = {class = 'GameNode'} d.children = {n} d = n end return root", 32, 32, 1},
    };
    for (const auto& c : cases) {
        SmartPtr<GameNode> parent(new GameNode("parent"));
        KX2Test::ExpectReports reports;
        parent->Setup(Run(c.code));
        EXPECT_EQ(c.reports, reports.CountOf("ERROR_DETECTED")) << c.code;
        int depth = 0;
        int nodes = 0;
        // The outer walk follows first children down; the inner walk counts each level's siblings.
        // In the second case, one level of two nodes gives depth 1 and 2 nodes, with one report
        // per refused self-listing.
        for (GameNode* level = parent->GetFirstChild(); level != nullptr; level = level->GetFirstChild()) {
            ++depth;
            for (GameNode* node = level; node != nullptr; node = node->GetSibling()) ++nodes;
        }
        EXPECT_EQ(c.depth, depth) << c.code;
        EXPECT_EQ(c.nodes, nodes) << c.code;
        // Frees the nodes made in this case before the next case builds a new parent.
        GameTree::ReleaseChildren(parent.get());
    }
}

}  // namespace
}  // namespace KX2
