/*
 * Checks how a property store turns XML into a tree of nodes, values and vectors, writes it back,
 * and fails. Dump flattens a tree into one string, so parse rules and round trips are checked by
 * comparing dumps. Each test runs in a fresh working folder from DataFolderTest, and several tests
 * list that folder to show that a save leaves no stray files. Saving is checked for atomic
 * replacement, owner-only permissions and the scrambled ".!" form. Loading is checked for missing
 * or broken files, zip archives and per-store white-space settings.
 */
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/io/AtomicFile.h"
#include "engine/io/FileSystem.h"
#include "engine/io/PropertyStore.h"
#include "engine/io/PropertyValue.h"
#include "engine/io/PropertyVector.h"
#include "engine/io/ScrambleBuffer.h"
#include "tests/io/IoTestSupport.h"
#include "tests/support/ReportCapture.h"

using namespace KX2;

namespace {

// A readable dump of a tree: kind, type, id and text of every property in order.
std::string Dump(const AbstractProperty& prop)
{
    // Each entry starts with the numeric property kind, then the type and the id. In the
    // expectations below, nodes show 4, values 2, vectors 3 and a kept comment 1.
    std::string out = std::to_string(prop.GetPropertyType()) + ":" + prop.GetType() + ":" + prop.GetId();
    if (const PropertyValue* value = dynamic_cast<const PropertyValue*>(&prop)) {
        return out + "=" + value->GetText();
    }
    const PropertyList* children = nullptr;
    if (const PropertyNode* node = dynamic_cast<const PropertyNode*>(&prop)) {
        children = &node->GetProperties();
    } else if (const PropertyVector* vector = dynamic_cast<const PropertyVector*>(&prop)) {
        children = &vector->GetProperties();
    }
    out += "{";
    for (const AbstractPropertyPtr& child : *children) {
        out += Dump(*child) + ";";
    }
    return out + "}";
}

class PropertyStoreTest : public KX2Test::DataFolderTest {};

const char* const kSample =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<root>\n"
    "  <Integer id=\"count\" value=\"3\"/>\n"
    "  <Float id=\"scale\">1.5</Float>\n"
    "  <Sprite id=\"hero\" width=\"10\" image=\"a.png\">hello<Boolean id=\"visible\" value=\"true\"/></Sprite>\n"
    "  <Vector id=\"list\" extra=\"ignored\">\n"
    "    <Item id=\"same\" n=\"1\"/>\n"
    "    <Item id=\"same\" n=\"2\"/>\n"
    "    <String>plain</String>\n"
    "  </Vector>\n"
    "</root>\n";

}  // namespace

TEST_F(PropertyStoreTest, ElementsBecomePropertiesAsTheirTagsSay)
{
    // In order, the cases show these rules. A later sibling with the same id replaces the earlier
    // one. Element text wins over a value attribute, which is used only when there is no text. An
    // unknown tag becomes a node whose attributes are untyped values and whose text is a String
    // named "value". A vector drops its attributes but keeps items with equal ids. Several
    // top-level elements merge into one root, and loose text after them is ignored. Comments are
    // dropped and runs of white space condensed.
    const struct {
        const char* xml;
        const char* expected;
    } cases[] = {
        {"<root><Integer id=\"A\">5</Integer><String id=\"A\">s</String></root>", "4:root:{2:String:A=s;}"},
        {"<root><Integer id=\"a\" value=\"3\">4</Integer></root>", "4:root:{2:Integer:a=4;}"},
        {"<root><Integer id=\"a\" value=\"3\"/></root>", "4:root:{2:Integer:a=3;}"},
        {"<root><Integer id=\"a\"/></root>", "4:root:{2:Integer:a=;}"},
        {"<root><Thing id=\"x\" width=\"10\">hello</Thing></root>",
         "4:root:{4:Thing:x{2::width=10;2:String:value=hello;};}"},
        {"<root><Vector id=\"v\" other=\"1\"><I id=\"d\"/><I id=\"d\"/></Vector></root>",
         "4:root:{3:Vector:v{4:I:d{};4:I:d{};};}"},
        {"<a><String id=\"one\">1</String></a><b><String id=\"two\">2</String></b>text",
         "4:root:{2:String:one=1;2:String:two=2;}"},
        {"<root><!-- dropped --><String id=\"s\">  padded   text </String></root>",
         "4:root:{2:String:s=padded text;}"},
    };
    for (const auto& c : cases) {
        WriteFile("case.xml", c.xml);
        PropertyStore store("case.xml");
        EXPECT_TRUE(store.LoadFiles()) << c.xml;
        EXPECT_EQ(Dump(store), c.expected) << c.xml;
    }
}

TEST_F(PropertyStoreTest, DuplicateChildIdsAreReportedAndTheLaterWins)
{
    // The node gets "a" once from its attribute and again from the child element; this is the
    // duplicate the report counts.
    WriteFile("dup.xml", "<root><Node id=\"n\" a=\"attr\"><String id=\"a\">element</String></Node></root>");
    PropertyStore store("dup.xml");
    KX2Test::ExpectReports reports;
    EXPECT_TRUE(store.LoadFiles());
    EXPECT_EQ(reports.CountOf("!static_pointer_cast<PropertyNode>(newProp)->HasProperty(prop->GetId())"), 1u);
    EXPECT_EQ(store.GetNode("n")->GetString("a"), "element");
}

TEST_F(PropertyStoreTest, KeptCommentsAndWhiteSpaceFollowTheSwitches)
{
    WriteFile("c.xml", "<root><!--note--><String id=\"s\">  a  b </String></root>");
    PropertyStore store("c.xml");
    store.SetKeepComments(true);
    store.SetCondenseWhiteSpace(false);
    EXPECT_TRUE(store.LoadFiles());
    // With comments kept, the comment becomes a property whose id and value are both the comment
    // text, and the string keeps its spaces as written.
    EXPECT_EQ(Dump(store), "4:root:{1::note=note;2:String:s=  a  b ;}");
}

TEST_F(PropertyStoreTest, SaveAndLoadGiveTheSameTree)
{
    WriteFile("in.xml", kSample);
    PropertyStore original("in.xml");
    ASSERT_TRUE(original.LoadFiles());
    original.SetFileName("out.xml");
    original.Save();
    PropertyStore reloaded("out.xml");
    ASSERT_TRUE(reloaded.LoadFiles());
    EXPECT_EQ(Dump(reloaded), Dump(original));
    // The Sprite's text survives under the id "value", and the vector keeps all three items, both
    // equal ids included.
    EXPECT_EQ(reloaded.GetNode("hero")->GetString("value"), "hello");
    EXPECT_EQ(reloaded.GetVector("list")->GetSize(), 3);
    const std::string saved = ReadFile("out.xml");
    EXPECT_EQ(saved.find("<?xml version=\"1.0\" encoding=\"utf-8\" ?>"), 0u) << saved;
    EXPECT_NE(saved.find("<Sprite id=\"hero\" width=\"10\" image=\"a.png\">"), std::string::npos) << saved;
    EXPECT_EQ(std::filesystem::status("out.xml").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A save that fails half-way (here: the file-size limit) leaves the old file
// whole and no temporary file behind.
TEST_F(PropertyStoreTest, ASaveThatFailsHalfWayKeepsTheOldFile)
{
    WriteFile("in.xml", kSample);
    PropertyStore store("in.xml");
    ASSERT_TRUE(store.LoadFiles());
    // 8192 extra characters push the saved file past the 4096-byte limit set below, so the write
    // fails part-way.
    store.GetNode("hero")->AddPropertyValue(new PropertyValue("long", std::string(8192, 'x'), true));
    const std::string old = "<?xml version=\"1.0\"?>\n<root/>\n";
    WriteFile("out.xml", old);
    store.SetFileName("out.xml");

    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // A process that writes past the limit receives SIGXFSZ, which would end the test process;
    // ignoring it makes the write fail with an error instead.
    const sighandler_t handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    store.Save();
    EXPECT_FALSE(WriteFileAtomically("direct.xml", std::string(8192, 'y')));
    // The limit and handler are restored right after the two writes, so the reads and the listing
    // below, and later tests, run without the limit.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, handler);

    EXPECT_EQ(ReadFile("out.xml"), old);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(".")) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    // Only the input and the untouched old file remain: neither save left a temporary file, and
    // the failed direct write left no direct.xml.
    EXPECT_EQ(left, (std::vector<std::string>{"in.xml", "out.xml"}));
}

TEST_F(PropertyStoreTest, ScrambledSaveRoundTripsAndOnlyTheBangFormIsWritten)
{
    WriteFile("in.xml", kSample);
    PropertyStore original("in.xml");
    ASSERT_TRUE(original.LoadFiles());
    original.SetFileName("secret.xml");
    original.SetArchiveType(ARCHIVE_ENCRYPTED);
    original.Save();
    // With the encrypted type, only the name with ".!" appended is written.
    EXPECT_FALSE(std::filesystem::exists("secret.xml"));
    std::string bytes = ReadFile("secret.xml.!");
    // Scrambling the saved bytes once more gives back the XML text, so the same call both
    // scrambles and unscrambles.
    ScrambleBuffer(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size());
    EXPECT_EQ(bytes.find("<?xml"), 0u);

    PropertyStore reloaded("secret.xml");
    reloaded.SetArchiveType(ARCHIVE_ENCRYPTED);
    ASSERT_TRUE(reloaded.LoadFiles());
    EXPECT_EQ(Dump(reloaded), Dump(original));
    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        left.push_back(entry.path().filename());
    }
    EXPECT_EQ(left.size(), 2u) << "no temporary file stays behind";
}

TEST_F(PropertyStoreTest, AMissingPlainFileWithABangFormLoadsSilently)
{
    WriteFile("only.xml", "<root><String id=\"s\">scrambled</String></root>");
    // The tool writes the scrambled form next to the plain file, so removing the plain file leaves
    // only that form to find.
    ASSERT_TRUE(RunTool("scramble only.xml"));
    std::filesystem::remove("only.xml");
    PropertyStore store("only.xml");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(store.LoadFiles());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Trying the scrambled version..."), std::string::npos);
    EXPECT_EQ(store.GetString("s"), "scrambled");
}

TEST_F(PropertyStoreTest, AMissingFileIsReportedOnceAndRetriedOnce)
{
    WriteFile("one.xml", "<root><String id=\"a\">1</String></root>");
    WriteFile("three.xml", "<root><String id=\"c\">3</String></root>");
    PropertyStore store("one.xml");
    store.AddFile("two.xml");
    store.AddFile("three.xml");
    KX2Test::ExpectReports reports;
    // The missing middle file makes the whole load fail with one report, yet the files on either
    // side are still read, as the checks below show.
    EXPECT_FALSE(store.LoadFiles());
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].message, "The file 'two.xml' could not be found. Press 'Ignore' to try again.");
    EXPECT_EQ(store.GetString("a"), "1");
    EXPECT_EQ(store.GetString("c"), "3");
}

TEST_F(PropertyStoreTest, ABrokenFileIsReportedOnceWithItsPlace)
{
    WriteFile("broken.xml", "<root>\n<String id=\"a\">1</String>\n<Open>\n</root>\n");
    PropertyStore store("broken.xml");
    KX2Test::ExpectReports reports;
    EXPECT_FALSE(store.LoadFiles());
    ASSERT_EQ(reports.Count(), 1u);
    const std::string message = reports.Reports()[0].message;
    EXPECT_EQ(message.find("XML file load failed. Correct and press 'Ignore' to try again.\n"), 0u);
    EXPECT_NE(message.find("/broken.xml("), std::string::npos) << message;
}

TEST_F(PropertyStoreTest, ScrambledOrZippedFilesThatDoNotParseAreReported)
{
    WriteFile("bad.xml", "<root><unclosed></root>");
    ASSERT_TRUE(RunTool("scramble bad.xml"));
    PropertyStore store("bad.xml");
    store.SetArchiveType(ARCHIVE_ENCRYPTED);
    KX2Test::ExpectReports reports;
    EXPECT_FALSE(store.LoadFiles());
    ASSERT_EQ(reports.Count(), 1u);
    // A scrambled file that fails to parse gets a fixed message that, unlike the plain case, does
    // not name the file.
    EXPECT_EQ(reports.Reports()[0].message, "This XML document contains an error.");
    PropertyStore missing("none.xml");
    missing.SetArchiveType(ARCHIVE_ENCRYPTED);
    EXPECT_FALSE(missing.LoadFiles());
    EXPECT_EQ(reports.Count(), 1u) << "a missing scrambled file is not reported";
}

TEST_F(PropertyStoreTest, DeepNestingIsRefusedBeforeParsing)
{
    std::string deep;
    // A hundred thousand unclosed levels must end in a failed load with exactly one report.
    for (int i = 0; i < 100000; ++i) {
        deep += "<a>";
    }
    WriteFile("deep.xml", "<root>" + deep);
    PropertyStore store("deep.xml");
    KX2Test::ExpectReports reports;
    EXPECT_FALSE(store.LoadFiles());
    EXPECT_EQ(reports.Count(), 1u);
}

TEST_F(PropertyStoreTest, IsValidXMLFileLeavesTheStoreAlone)
{
    WriteFile("good.xml", "<root><String id=\"a\">1</String></root>");
    WriteFile("bad.xml", "<root>");
    PropertyStore store;
    store.SetArchiveType(ARCHIVE_FILE);
    EXPECT_TRUE(store.IsValidXMLFile("good.xml"));
    EXPECT_FALSE(store.IsValidXMLFile("bad.xml"));
    EXPECT_FALSE(store.IsValidXMLFile("missing.xml"));
    EXPECT_EQ(store.GetProperties().size(), 0);
}

TEST_F(PropertyStoreTest, ZippedStoresLoadThroughTheArchive)
{
    WriteFile("src/Lists/Res.xml", "<root><String id=\"z\">zipped</String></root>");
    InstallArchive("src", "data.dat");
    // The archive is packed from "src", so the stored path is "Lists/Res.xml". Asking for
    // "lists/res.xml" still finds it, so names inside the archive are matched without regard to
    // case.
    PropertyStore store("lists/res.xml");
    store.SetArchiveType(ARCHIVE_ZIP);
    EXPECT_TRUE(store.LoadFiles());
    EXPECT_EQ(store.GetString("z"), "zipped");
}

TEST_F(PropertyStoreTest, CloneAndCopyFromCarryTheFileSettings)
{
    WriteFile("in.xml", kSample);
    PropertyStore store("in.xml");
    store.SetArchiveType(ARCHIVE_FILE);
    ASSERT_TRUE(store.LoadFiles());
    boost::shared_ptr<PropertyStore> clone = boost::dynamic_pointer_cast<PropertyStore>(store.Clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->GetFileName(), "in.xml");
    EXPECT_EQ(clone->GetArchiveType(), ArchiveType(ARCHIVE_FILE));
    EXPECT_EQ(clone->GetProperties().size(), store.GetProperties().size());
    // Clone copies the children, so the clone's "hero" node is a different object.
    EXPECT_NE(clone->GetNode("hero"), store.GetNode("hero"));

    boost::shared_ptr<PropertyStore> shared = boost::make_shared<PropertyStore>();
    AbstractPropertyPtr source = store.Clone();
    shared->CopyFrom(source);
    // CopyFrom takes the source's children as they are, so both stores point to the same "hero"
    // node, and it leaves exactly one file name.
    EXPECT_EQ(shared->GetNode("hero"), boost::dynamic_pointer_cast<PropertyNode>(source)->GetNode("hero"));
    EXPECT_EQ(shared->GetFileNames().size(), 1);
}

TEST_F(PropertyStoreTest, TwoThreadsWithDifferentWhiteSpaceSettingsLoadCorrectly)
{
    WriteFile("ws.xml", "<root><String id=\"s\">  a  b  </String></root>");
    std::vector<int> wrong(2, 0);
    std::vector<std::thread> threads;
    // Thread 0 condenses white space and thread 1 keeps it, with 200 loads each. Any setting
    // shared between stores would show up as a nonzero wrong count.
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&wrong, t] {
            const bool condense = t == 0;
            for (int i = 0; i < 200; ++i) {
                PropertyStore store("ws.xml");
                store.SetArchiveType(ARCHIVE_FILE);
                store.SetCondenseWhiteSpace(condense);
                if (!store.LoadFiles() || store.GetString("s") != (condense ? "a b" : "  a  b  ")) {
                    ++wrong[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, (std::vector<int>{0, 0}));
}

TEST_F(PropertyStoreTest, SavedDataIsReadAndWrittenByAbsolutePath)
{
    // DataFolderTest points XDG_DATA_HOME into the scratch folder, so the saved-data directory
    // lies below it, as the last check proves.
    const std::string profile = GetSavedDataDirectory() + "/players/me.plr";
    CreateDirectoryPath(GetSavedDataDirectory() + "/players");
    {
        PropertyStore store;
        store.SetArchiveType(ARCHIVE_ENCRYPTED);
        store.AddNode("player", "AbstractPlayer")->AddBoolean("sound", true);
        store.SetFileName(profile);
        store.Save();
    }
    PropertyStore reloaded;
    reloaded.SetArchiveType(ARCHIVE_ENCRYPTED);
    EXPECT_TRUE(reloaded.IsValidXMLFile(profile));
    EXPECT_TRUE(reloaded.Load(profile));
    EXPECT_TRUE(reloaded.GetNode("player")->GetValue("sound")->AsBool());
    EXPECT_EQ(profile.compare(0, m_Folder.string().size(), m_Folder.string()), 0);
}
