/*
 * Tests for property values and trees: reading numbers and booleans from value text under a
 * decimal-comma locale, how a node orders, replaces and removes children, lookups by class and
 * index, precondition reports, deep clone versus shared copy, and setup inheritance. Helpers build
 * string-typed values and list child ids in order. The setup fixture installs a process-wide
 * resolver that answers only "base" and resets it in TearDown so no later test sees it. Setup is
 * exercised for overriding, recursion, empty and unknown names, cycles and heavily shared
 * subtrees.
 */
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyValue.h"
#include "engine/io/PropertyVector.h"
#include "tests/support/ReportCapture.h"

using namespace KX2;

namespace {

// Id "v" and type "String" are fixed, so only the text differs between cases.
PropertyValue Text(const std::string& text) { return PropertyValue("v", "String", text); }

// A process locale with a decimal comma (German), compiled into a temporary
// folder with localedef from Debian's locales package.
class DecimalCommaLocale {
public:
    // Each step depends on the one before: make a folder, compile the locale into it, point
    // LOCPATH at it, then switch LC_NUMERIC. Any failure returns early with m_Active still false,
    // and the test asserts on that instead of passing quietly under the "C" locale.
    DecimalCommaLocale()
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern has to be a writable array
        // rather than a string literal.
        char pattern[] = "/tmp/kx2-locale-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        m_Folder = pattern;
        const std::string command = "localedef -i de_DE -f UTF-8 '" + m_Folder + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return;
        // LOCPATH has to be set before setlocale, because setlocale is what looks the locale up in
        // that folder.
        setenv("LOCPATH", m_Folder.c_str(), 1);
        m_Active = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    // Restores the "C" numeric locale first so later tests in the same process parse with a dot
    // again; the folder is only removed if mkdtemp created it.
    ~DecimalCommaLocale()
    {
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
        if (!m_Folder.empty()) std::filesystem::remove_all(m_Folder);
    }
    // Copying is deleted so that exactly one object restores the locale and deletes the folder.
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;
    bool IsActive() const { return m_Active; }

private:
    std::string m_Folder;
    bool m_Active = false;
};

// Keeps list order, so tests can compare the order in which children were inserted.
std::vector<std::string> Ids(const PropertyList& list)
{
    std::vector<std::string> ids;
    for (const AbstractPropertyPtr& item : list) {
        ids.push_back(item->GetId());
    }
    return ids;
}

boost::shared_ptr<PropertyValue> Value(const std::string& id, const std::string& text)
{
    return boost::make_shared<PropertyValue>(id, "String", text);
}

}  // namespace

// "#10" and "0x1F" both read as hex (16 and 31), and "012" reads as 0 rather than 10 or 12.
// Reading stops at the first non-digit ("42abc" gives 42), and a leading space is skipped.
TEST(PropertyValueTest, AsIntReadsDecimalHexAndOctalLookingText)
{
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {{"", 0}, {"#10", 16}, {"0x1F", 31}, {"0X1f", 31}, {"012", 0}, {"42abc", 42},
                 {"-7", -7}, {"abc", 0}, {"0", 0}, {" 12", 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(Text(c.text).AsInt(), c.expected) << '"' << c.text << '"';
    }
}

TEST(PropertyValueTest, AsFloatAndAsDoubleReadTheLeadingNumber)
{
    const struct {
        const char* text;
        double expected;
    } cases[] = {{"", 0.0}, {"1.5", 1.5}, {"-2.25e2", -225.0}, {"3.5px", 3.5}, {"abc", 0.0}, {"  .5", 0.5}};
    // Data files read the same whatever the process locale says.
    DecimalCommaLocale comma;
    ASSERT_TRUE(comma.IsActive()) << "needs localedef and the de_DE locale source (package locales)";
    // Proves that the locale really reads a decimal comma: the C library stops at the dot and
    // gives 1.0. The cases below therefore show that AsFloat and AsDouble ignore the locale.
    ASSERT_EQ(std::strtod("1.5", nullptr), 1.0) << "the locale reads a decimal comma";
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(Text(c.text).AsFloat(), static_cast<float>(c.expected)) << c.text;
        EXPECT_DOUBLE_EQ(Text(c.text).AsDouble(), c.expected) << c.text;
    }
}

// Matching is case-sensitive: "FALSE", "False", "0" and "no" all read as true.
TEST(PropertyValueTest, AsBoolIsFalseOnlyForEmptyTextAndExactlyFalse)
{
    const struct {
        const char* text;
        bool expected;
    } cases[] = {{"", false}, {"false", false}, {"FALSE", true}, {"False", true}, {"0", true},
                 {"no", true}, {"true", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(Text(c.text).AsBool(), c.expected) << c.text;
    }
}

// A bool third argument marks an attribute. With false, the type becomes "String" whatever type
// was passed. The int constructor makes an attribute with decimal text, and the one-string
// constructor makes a comment whose id is that string.
TEST(PropertyValueTest, ConstructorsSetKindTypeAndText)
{
    PropertyValue attribute("a", "x", true);
    PropertyValue stringValue("s", "x", false);
    PropertyValue number("n", -12);
    PropertyValue comment("note");
    EXPECT_TRUE(attribute.IsAttribute());
    EXPECT_EQ(stringValue.GetType(), "String");
    EXPECT_TRUE(number.IsAttribute());
    EXPECT_EQ(number.ToString(), "-12");
    EXPECT_TRUE(comment.IsType(PROPERTY_COMMENT));
    EXPECT_EQ(comment.GetId(), "note");
    EXPECT_EQ(PropertyValue("i", "Integer", "5").GetType(), "Integer");
}

// Replacing "a" drops its old entry and appends the new one, so the order becomes b, c, a.
// Removing an id that is not there changes nothing.
TEST(PropertyNodeTest, InsertingAnExistingIdReplacesItAndMovesItToTheEnd)
{
    PropertyNode node("n", "Node");
    node.InsertProperty(Value("a", "1"));
    node.InsertProperty(Value("b", "2"));
    node.InsertProperty(Value("c", "3"));
    node.InsertProperty(Value("a", "4"));
    EXPECT_EQ(Ids(node.GetProperties()), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(node.GetString("a"), "4");

    node.RemoveProperty("missing");
    EXPECT_EQ(node.GetProperties().size(), 3);
    node.RemoveProperty("b");
    EXPECT_EQ(Ids(node.GetProperties()), (std::vector<std::string>{"c", "a"}));
    EXPECT_FALSE(node.HasProperty("b"));
}

// GetValue gives null for a child that is a node. Vector indices outside 0..size-1, such as -1 or
// 2, give null. GetNode gives null for an element that is a value.
TEST(PropertyNodeTest, LookupsByClassAndIndex)
{
    boost::shared_ptr<PropertyNode> node = boost::make_shared<PropertyNode>("n", "Node");
    boost::shared_ptr<PropertyNode> child = node->AddNode("child", "Thing");
    node->AddBoolean("flag", true);
    boost::shared_ptr<PropertyVector> vector = node->AddVector("list");
    vector->AddNode("", "Item");
    vector->AddBoolean(false);

    EXPECT_FALSE(node->GetValue("child"));
    EXPECT_EQ(node->GetNode("child"), child);
    EXPECT_EQ(node->GetPropertyPtr("child"), child.get());
    EXPECT_EQ(node->GetPropertyPtr("none"), nullptr);
    EXPECT_TRUE(node->GetValue("flag")->AsBool());
    EXPECT_EQ(node->GetValue("flag")->GetType(), "Boolean");
    EXPECT_EQ(node->SharedFromThis(), node);

    EXPECT_EQ(vector->GetSize(), 2);
    EXPECT_FALSE(vector->GetProperty(-1));
    EXPECT_FALSE(vector->GetProperty(2));
    EXPECT_TRUE(vector->GetNode(0));
    EXPECT_FALSE(vector->GetNode(1));
}

// The result is the index into the null-terminated names list. A case mismatch and a missing
// property both return the given default, 7.
TEST(PropertyNodeTest, GetEnumMatchesExactText)
{
    static const char* const names[] = {"left", "center", "right", nullptr};
    PropertyNode node("n", "Node");
    node.InsertProperty(Value("align", "center"));
    node.InsertProperty(Value("wrong", "Center"));
    EXPECT_EQ(node.GetEnum("align", names, 7), 1);
    EXPECT_EQ(node.GetEnum("wrong", names, 7), 7);
    EXPECT_EQ(node.GetEnum("absent", names, 7), 7);
}

TEST(PropertyNodeTest, PreconditionsAreReportedAndSelfInsertionRefused)
{
    boost::shared_ptr<PropertyNode> node = boost::make_shared<PropertyNode>("n", "Node");
    boost::shared_ptr<PropertyValue> value = Value("a", "1");
    node->InsertProperty(value);
    PropertyVector vector("list");
    // ExpectReports collects the assertion reports raised in its scope so they can be counted.
    // Inserting a node into itself, inserting a value that is already stored, and appending an
    // attribute to a vector each produce one report.
    KX2Test::ExpectReports reports;
    node->InsertProperty(node);
    node->InsertProperty(value);
    vector.InsertProperty(boost::make_shared<PropertyValue>("attr", "x", true));
    // The expected strings are the assertion expressions word for word, so changing the check's
    // text breaks these counts.
    EXPECT_EQ(reports.CountOf("prop.get() != this"), 1u);
    EXPECT_EQ(reports.CountOf("!HasProperty(prop->GetId()) || prop != m_PropertyMap.find(prop->GetId())->second"), 1u);
    EXPECT_EQ(reports.CountOf("!dynamic_pointer_cast<PropertyValue>(prop) || "
                              "!dynamic_pointer_cast<PropertyValue>(prop)->IsAttribute() || prop->IsType(1)"),
              1u);
    EXPECT_EQ(node->GetProperties().size(), 1);  // never itself
    EXPECT_EQ(vector.GetSize(), 1);               // still appended after the report
    // A comment value appended to a vector raises no report, so the count stays at 3.
    vector.InsertProperty(boost::make_shared<PropertyValue>("kept comment"));
    EXPECT_EQ(reports.Count(), 3u);
}

// Clone copies children recursively, including vector elements, so edits to the clone leave the
// source alone. CopyFrom takes the source's id and type and shares its child pointers, so an edit
// through the copy shows up in the source.
TEST(PropertyNodeTest, CloneIsDeepAndCopyFromShares)
{
    boost::shared_ptr<PropertyNode> source = boost::make_shared<PropertyNode>("s", "Node");
    boost::shared_ptr<PropertyNode> child = source->AddNode("child", "Thing");
    child->InsertProperty(Value("leaf", "old"));
    source->AddVector("list")->AddNode("", "Item")->InsertProperty(Value("x", "1"));

    AbstractPropertyPtr cloned = source->Clone();
    boost::shared_ptr<PropertyNode> clone = boost::dynamic_pointer_cast<PropertyNode>(cloned);
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->GetType(), "Node");
    EXPECT_EQ(clone->GetId(), "s");
    clone->GetNode("child")->GetValue("leaf")->SetText("new");
    clone->GetVector("list")->GetNode(0)->GetValue("x")->SetText("2");
    EXPECT_EQ(child->GetString("leaf"), "old");
    EXPECT_EQ(source->GetVector("list")->GetNode(0)->GetString("x"), "1");

    PropertyNode copy("c", "Other");
    copy.CopyFrom(source);
    EXPECT_EQ(copy.GetId(), "s");
    EXPECT_EQ(copy.GetType(), "Node");
    EXPECT_EQ(copy.GetNode("child"), child);
    copy.GetNode("child")->GetValue("leaf")->SetText("shared");
    EXPECT_EQ(child->GetString("leaf"), "shared");
}

// The setup node "base" holds x and y. The resolver captures this and returns m_Setup only for
// "base", and an empty pointer for any other name.
class PropertySetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Setup = boost::make_shared<PropertyNode>("base", "Setup");
        m_Setup->InsertProperty(Value("x", "setup x"));
        m_Setup->InsertProperty(Value("y", "setup y"));
        PropertyNode::SetSetupResolver([this](const std::string& name) {
            return name == "base" ? m_Setup : boost::shared_ptr<PropertyNode>();
        });
    }
    // Installs a default-constructed resolver so the static hook does not outlive the fixture.
    void TearDown() override { PropertyNode::SetSetupResolver(PropertyNode::SetupResolver()); }

    boost::shared_ptr<PropertyNode> m_Setup;
};

// The node's own x wins over the setup's x, and y is the very object held by the setup. After
// Setup, HasProperty no longer finds "setup", although GetProperties still lists it in its first
// place.
TEST_F(PropertySetupTest, OwnChildrenWinAndInheritedOnesAreShared)
{
    boost::shared_ptr<PropertyNode> node = boost::make_shared<PropertyNode>("n", "Node");
    node->InsertProperty(Value("setup", "base"));
    node->InsertProperty(Value("x", "own x"));
    node->Setup();
    EXPECT_EQ(node->GetString("x"), "own x");
    EXPECT_EQ(node->GetProperty("y"), m_Setup->GetProperty("y"));
    EXPECT_FALSE(node->HasProperty("setup"));
    EXPECT_EQ(Ids(node->GetProperties()), (std::vector<std::string>{"setup", "x", "y"}));
}

// Setup reaches nodes inside vectors. An empty setup name removes the property and adds nothing.
// An unknown name reports ERROR_DETECTED with a message and adds nothing.
TEST_F(PropertySetupTest, SetupRecursesAndHandlesEmptyAndMissingNames)
{
    boost::shared_ptr<PropertyNode> root = boost::make_shared<PropertyNode>("root", "Node");
    boost::shared_ptr<PropertyNode> child = root->AddVector("list")->AddNode("", "Item");
    child->InsertProperty(Value("setup", "base"));
    boost::shared_ptr<PropertyNode> empty = root->AddNode("empty", "Item");
    empty->InsertProperty(Value("setup", ""));
    root->Setup();
    EXPECT_EQ(child->GetString("x"), "setup x");
    EXPECT_FALSE(empty->HasProperty("setup"));
    EXPECT_EQ(empty->GetPropertyMap().size(), 0u);

    boost::shared_ptr<PropertyNode> missing = boost::make_shared<PropertyNode>("m", "Item");
    missing->InsertProperty(Value("setup", "nowhere"));
    KX2Test::ExpectReports reports;
    missing->Setup();
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].expression, "ERROR_DETECTED");
    EXPECT_EQ(reports.Reports()[0].message, "Specified 'setup' node not found.");
    EXPECT_FALSE(missing->HasProperty("x"));
}

TEST_F(PropertySetupTest, ASetupThatWouldMakeACycleIsRefused)
{
    // A child of the setup node names that setup node: sharing its children
    // into the child would make the child contain itself.
    boost::shared_ptr<PropertyNode> inner = m_Setup->AddNode("inner", "Item");
    inner->InsertProperty(Value("setup", "base"));
    KX2Test::ExpectReports reports;
    // The inner node gets the setup's x but not "inner", its own parent's child, which would make
    // it contain itself; the refusal is reported once.
    m_Setup->Setup();
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(inner->GetString("x"), "setup x");
    EXPECT_FALSE(inner->HasProperty("inner"));
}

TEST_F(PropertySetupTest, SharedChildrenAreSetUpOncePerCall)
{
    // Each level shares one node between two parents: 2^40 paths, one walk.
    boost::shared_ptr<PropertyNode> shared = boost::make_shared<PropertyNode>("leaf", "Item");
    // Each of the 40 levels holds the previous node under both "left" and "right". Visiting every
    // path would mean 2^40 walks, so the test only finishes in reasonable time if Setup handles
    // each shared node once per call.
    for (int level = 0; level < 40; ++level) {
        boost::shared_ptr<PropertyNode> parent = boost::make_shared<PropertyNode>("p", "Item");
        parent->AddNode("left", "Item")->InsertProperty(shared);
        parent->AddNode("right", "Item")->InsertProperty(shared);
        shared = parent;
    }
    shared->Setup();
    SUCCEED();
}
