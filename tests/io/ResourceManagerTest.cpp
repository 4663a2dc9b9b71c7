/*
 * Tests ResourceManager's queue of sections, its background loader thread, on-demand loading, id
 * and section lookups, reloading and its reports. Each test writes a resource list of FakeResource
 * entries, builds a manager from it with MakeManager, and counts actual loads with
 * FakeResource::s_Loads. Many tests call StopThread first, so that loads only happen on the test's
 * own thread, inside the calls being checked, and the counts do not depend on timing. Reports are
 * caught with ExpectReports and matched by message prefix or by the failed check's expression.
 */
#include <gtest/gtest.h>

#include "engine/io/ResourceSection.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaVar.h"
#include "tests/io/ResourceTestSupport.h"
#include "tests/support/ReportCapture.h"
#include "tests/support/Wait.h"

using KX2Test::FakeResource;

namespace {

class ResourceManagerTest : public KX2Test::ResourceTest {};

// "level" holds three resources that load when queued. "later" is on demand and is only loaded
// when one of its resources is asked for.
const char* const kTwoSections =
    "<Section name=\"level\"><Fake id=\"a\" file=\"a.dat\"/><Fake id=\"b\" file=\"b.dat\"/>"
    "<Fake id=\"c\" file=\"c.dat\"/></Section>"
    "<Section name=\"later\" ondemand=\"true\"><Fake id=\"d\" file=\"d.dat\"/></Section>";

// Matching by prefix lets a test count a message whose end, such as extra context, it does not
// fix.
int CountMessagesStartingWith(const KX2Test::ExpectReports& reports, const std::string& prefix)
{
    int count = 0;
    for (const KX2::AssertionReport& report : reports.Reports()) {
        if (report.message.compare(0, prefix.size(), prefix) == 0) ++count;
    }
    return count;
}

}  // namespace

TEST_F(ResourceManagerTest, QueuedTwiceCountsItsUnitsOnce)
{
    WriteList("resources.xml", kTwoSections);
    auto manager = MakeManager();
    // The loader starts with the first queued section, never inside the
    // constructor, where a derived class would not exist yet.
    EXPECT_FALSE(manager->IsRunning());
    // WaitingFor returns true while the section still has units to load, and its first call is
    // what starts the loader.
    EXPECT_TRUE(manager->WaitingFor("level", true));
    EXPECT_TRUE(manager->IsRunning());
    // Queuing the same section a second time must not add its three units again.
    manager->WaitingFor("level", true);
    EXPECT_EQ(manager->GetUnitsToLoad(), 3);
    ASSERT_TRUE(WaitUntilLoaded(*manager));
    EXPECT_EQ(manager->GetUnitsLoaded(), 3);
    EXPECT_EQ(FakeResource::s_Loads, 3);
    // Loaded by now: nothing more to wait for, nothing queued again.
    EXPECT_FALSE(manager->WaitingFor("level", true));
    EXPECT_EQ(manager->GetUnitsToLoad(), 3);
}

TEST_F(ResourceManagerTest, OnDemandSectionIsNotQueuedAndLoadsWhenAskedFor)
{
    WriteList("resources.xml", kTwoSections);
    auto manager = MakeManager();
    // An on-demand section is never queued, so there is nothing to wait for and loading counts as
    // done at once.
    EXPECT_FALSE(manager->WaitingFor("later", true));
    EXPECT_EQ(manager->GetUnitsToLoad(), 0);
    EXPECT_TRUE(manager->IsLoadingDone());
    EXPECT_EQ(FakeResource::s_Loads, 0);
    // Asking for the resource loads it on the calling thread before returning.
    ASSERT_TRUE(manager->GetResourceObject("d", "later"));
    EXPECT_EQ(FakeResource::s_Loads, 1);
}

TEST_F(ResourceManagerTest, ClearLoadProgressStopsBackgroundLoadingButNotOnDemand)
{
    WriteList("resources.xml", kTwoSections);
    auto manager = MakeManager();
    manager->StopThread();  // nothing loads behind the test's back
    EXPECT_TRUE(manager->WaitingFor("level", true));
    // Clearing drops the queued section and resets the counters, yet a later lookup still loads
    // the resource it needs.
    manager->ClearLoadProgress();
    EXPECT_EQ(manager->GetUnitsToLoad(), 0);
    EXPECT_TRUE(manager->IsLoadingDone());
    EXPECT_EQ(FakeResource::s_Loads, 0);
    EXPECT_TRUE(manager->GetResourceObject("b", "level"));
    EXPECT_EQ(FakeResource::s_Loads, 1);
}

TEST_F(ResourceManagerTest, IsLoadingDoneWithoutALoaderThreadLoadsTheQueueItself)
{
    WriteList("resources.xml", kTwoSections);
    auto manager = MakeManager();
    manager->StopThread();
    EXPECT_TRUE(manager->WaitingFor("level", true));
    // With no loader thread running, IsLoadingDone loads all three queued resources itself before
    // it answers.
    EXPECT_TRUE(manager->IsLoadingDone());
    EXPECT_EQ(FakeResource::s_Loads, 3);
    EXPECT_EQ(manager->GetUnitsLoaded(), 3);
}

TEST_F(ResourceManagerTest, FailedResourceCountsAsLoadedAndEveryGetterReports)
{
    WriteList("resources.xml", "<Section name=\"s\"><Fake id=\"bad\" fail=\"true\"/></Section>");
    auto manager = MakeManager();
    KX2Test::ExpectReports reports;
    // A resource that fails still counts as a loaded unit, so waiting ends. The failure is
    // reported once at load time, and again by each of the two getters that later ask for it.
    manager->WaitingFor("s", true);
    ASSERT_TRUE(WaitUntilLoaded(*manager));
    EXPECT_EQ(manager->GetUnitsLoaded(), 1);
    EXPECT_FALSE(manager->GetResourceObject("bad", "s"));
    EXPECT_FALSE(manager->GetResourceData("bad"));
    EXPECT_EQ(CountMessagesStartingWith(reports, "Resource error: "), 1);
    EXPECT_EQ(CountMessagesStartingWith(reports, "The resource has errors: 'bad' (section = 's')"), 2);
    EXPECT_EQ(FakeResource::s_Loads, 1);
}

TEST_F(ResourceManagerTest, IdAndSectionLookups)
{
    WriteList("resources.xml",
              "<Section name=\"sounds\"><Fake id=\"click\"/><Fake id=\"beep\"/></Section>"
              "<Section name=\"other\"><Fake id=\"beep:sounds\"/></Section>");
    auto manager = MakeManager();
    const auto click = manager->GetResourceObject("click", "sounds");
    ASSERT_TRUE(click);
    // "id:section" names a resource of that section...
    EXPECT_EQ(manager->GetResourceObject("click:sounds"), click);
    EXPECT_EQ(manager->GetResourceObject("click"), click);
    // ...unless a section holds the whole id.
    EXPECT_EQ(manager->GetResourceObject("beep:sounds"), manager->GetResourceObject("beep:sounds", "other"));
    EXPECT_NE(manager->GetResourceObject("beep:sounds"), manager->GetResourceObject("beep", "sounds"));

    KX2Test::ExpectReports reports;
    // Arguments the wrong way round find nothing and say so.
    EXPECT_FALSE(manager->GetResourceObject("sounds", "click"));
    EXPECT_FALSE(manager->GetResourceObject("nothing"));
    EXPECT_FALSE(manager->GetResourceObject("click", "nowhere"));
    EXPECT_EQ(CountMessagesStartingWith(reports, "This section does not exist: 'click' (resource = 'sounds')"), 1);
    EXPECT_EQ(CountMessagesStartingWith(reports, "Resource not found: nothing"), 1);
    EXPECT_EQ(CountMessagesStartingWith(reports, "This section does not exist: 'nowhere'"), 1);
}

TEST_F(ResourceManagerTest, DuplicateIdWithoutSectionIsReportedAndTheLastMatchWins)
{
    WriteList("resources.xml",
              "<Section name=\"a\"><Fake id=\"dup\"/></Section><Section name=\"b\"><Fake id=\"dup\"/></Section>");
    auto manager = MakeManager();
    KX2Test::ExpectReports reports;
    const auto found = manager->GetResourceObject("dup");
    // Asking without a section for an id that two sections hold fails the sectionName.empty()
    // check once, and the answer is the match from "b", the section listed last.
    EXPECT_EQ(reports.CountOf("sectionName.empty()"), 1u);
    EXPECT_EQ(found, manager->GetResourceObject("dup", "b"));
}

TEST_F(ResourceManagerTest, ReloadAllRebuildsSectionsAndKeepsTheQueue)
{
    WriteList("resources.xml", kTwoSections);
    auto manager = MakeManager();
    manager->StopThread();
    EXPECT_TRUE(manager->WaitingFor("level", true));
    // Keeps the old section object, so the check below can show that ReloadAll built new ones.
    const auto before = manager->GetSection("level");
    manager->ReloadAll();
    EXPECT_NE(manager->GetSection("level"), before);
    // Right after the reload the counters are back at zero, and by the time loading counts as
    // done, "level" has been loaded once, with its three loads.
    EXPECT_EQ(manager->GetUnitsToLoad(), 0);
    EXPECT_TRUE(manager->IsLoadingDone());
    EXPECT_EQ(FakeResource::s_Loads, 3);
}

TEST_F(ResourceManagerTest, MissingSectionsAreReportedAndNotWaitedFor)
{
    WriteList("resources.xml", kTwoSections);
    auto manager = MakeManager();
    manager->StopThread();
    manager->WaitingFor("level", true);
    KX2Test::ExpectReports reports;
    // A section that no list has is reported in one exact message and is not queued.
    EXPECT_FALSE(manager->WaitingFor("ghost", true));
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].message, "Cannot load the section 'ghost': no resource list has it.");

    // The queued "level" disappears with the reload: dropped, with a report.
    WriteList("resources.xml", "<Section name=\"new\"><Fake id=\"n\"/></Section>");
    manager->ReloadAll();
    EXPECT_TRUE(manager->IsLoadingDone());
    // The reloaded list lacks "level", so the queued entry fails the lookup check once and is
    // dropped without loading anything.
    EXPECT_EQ(reports.CountOf("itSearch != m_Sections.end()"), 1u);
    EXPECT_EQ(FakeResource::s_Loads, 0);
}

// Each report of a broken resource list names the list, the section or the
// resource it is about.
TEST_F(ResourceManagerTest, ReportsNameTheListSectionAndResource)
{
    WriteFile("nosections.xml", "<root/>");
    WriteList("empty.xml", "");
    WriteList("unknown.xml", "<Section name=\"odd\"><Bogus id=\"b\"/></Section>");
    // Each broken list is paired with the exact message that must appear among its reports: a
    // missing file, a root without a "Sections" vector, a list with no section, and an unknown
    // resource type.
    const struct {
        const char *list, *reported;
    } cases[] = {
        {"absent.xml", "No section list (a Vector with id \"Sections\") in the resource list 'absent.xml'."},
        {"nosections.xml", "No section list (a Vector with id \"Sections\") in the resource list 'nosections.xml'."},
        {"empty.xml", "The resource list 'empty.xml' has no section."},
        {"unknown.xml", "The resource 'b' of the section 'odd' could not be made"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        KX2Test::ExpectReports reports;
        auto manager = MakeManager(c.list);
        manager->StopThread();
        bool named = false;
        // Any one report with exactly this message is enough. On failure, the last report is shown
        // instead.
        for (const KX2::AssertionReport& report : reports.Reports()) named = named || report.message == c.reported;
        EXPECT_TRUE(named) << reports.Reports().back().message;
    }
}

TEST_F(ResourceManagerTest, StopThreadDuringALongLoadWaitsForItAndReturns)
{
    WriteList("resources.xml", "<Section name=\"slow\"><Fake id=\"x\" untilstop=\"true\"/><Fake id=\"y\"/></Section>");
    auto manager = MakeManager();
    manager->WaitingFor("slow", true);
    // StopThread is only called once the first load has begun, so the stop falls in the middle of
    // a load.
    ASSERT_TRUE(KX2Test::WaitUntil([] { return FakeResource::s_Loads > 0; }));
    manager->StopThread();
    EXPECT_FALSE(manager->IsRunning());
    // The load under way finished; no further one started.
    EXPECT_EQ(FakeResource::s_Loads, 1);
    EXPECT_TRUE(manager->GetSection("slow")->GetResource("x")->IsLoaded());
    // Stopping twice is harmless, and the manager still serves on demand.
    manager->StopThread();
    EXPECT_TRUE(manager->GetResourceObject("y", "slow"));
    EXPECT_EQ(FakeResource::s_Loads, 2);
}

// Once the application ends, the loader stops between two resources and
// nothing loads the rest of the queue, so a wait for it ends at once; a
// resource asked for still loads.
TEST_F(ResourceManagerTest, AnEndingApplicationStopsThePreloadBetweenResources)
{
    WriteList("resources.xml", kTwoSections);
    auto manager = MakeManager();
    manager->StopLoadingWhen([] { return FakeResource::s_Loads >= 1; });
    EXPECT_TRUE(manager->WaitingFor("level", true));
    // The predicate becomes true after the first load, so the loader thread ends by itself after
    // one resource.
    ASSERT_TRUE(KX2Test::WaitUntil([&] { return !manager->IsRunning(); }));
    EXPECT_EQ(FakeResource::s_Loads, 1);
    EXPECT_FALSE(manager->IsLoadingDone());
    // Waiting again neither restarts the loader nor loads the rest of the queue.
    manager->WaitingFor("level", true);
    EXPECT_FALSE(manager->IsRunning()) << "no loader is started again";
    EXPECT_EQ(FakeResource::s_Loads, 1);
    EXPECT_TRUE(manager->GetResourceObject("c", "level"));
    EXPECT_EQ(FakeResource::s_Loads, 2);
    manager->StopThread();
}

// The loaded flag is the loader thread's to set and anyone's to read, also
// without the manager's lock (ThreadSanitizer watches this one).
TEST_F(ResourceManagerTest, TheLoadedFlagMayBePolledWhileTheLoaderSetsIt)
{
    WriteList("resources.xml", "<Section name=\"s\"><Fake id=\"x\" sleep=\"5\"/></Section>");
    auto manager = MakeManager();
    const boost::shared_ptr<KX2::ResourceObject> resource = manager->GetSection("s")->GetResource("x");
    manager->WaitingFor("s", true);
    // Polls every 50 microseconds, at most for kPatience, while the fake's sleep keeps the loader
    // busy, so reads and the write overlap.
    EXPECT_TRUE(KX2Test::WaitUntil([&] { return resource->IsLoaded(); }, KX2Test::kPatience, std::chrono::microseconds(50)));
    // Reads every resource's flag once more while the manager logs them.
    manager->LogLoadedResources();
}

TEST_F(ResourceManagerTest, ResourceListErrorsAreReported)
{
    // A root without "Sections" and a "Sections" that is not a vector both fail with
    // ERROR_DETECTED. An empty vector fails its size check instead. Each case must produce exactly
    // one of these reports.
    const struct {
        const char* body;
        const char* expression;
    } cases[] = {
        {"<root/>", "ERROR_DETECTED"},
        {"<root><Integer id=\"Sections\">3</Integer></root>", "ERROR_DETECTED"},
        {"<root><Vector id=\"Sections\"/></root>", "sectionsVector->GetSize() > 0"},
    };
    for (const auto& c : cases) {
        WriteFile("list.xml", c.body);
        KX2Test::ExpectReports reports;
        auto manager = MakeManager("list.xml");
        EXPECT_EQ(reports.CountOf(c.expression), 1u) << c.body;
    }
}

TEST_F(ResourceManagerTest, LuaFunctionsQueueAndClear)
{
    WriteList("resources.xml", kTwoSections);
    auto lua = boost::make_shared<KX2::LuaState>();
    {
        // Create with a LuaState also registers the kxr functions that scripts use to queue and
        // clear sections.
        auto manager = KX2::ResourceManager::Create(lua);
        manager->AddResourceList("resources.xml");
        manager->ReloadResources();
        manager->StopThread();
        // waitingFor is false for the on-demand section, and startLoading("level") queues its
        // three units.
        EXPECT_FALSE(static_cast<bool>(lua->RunString("return kxr.waitingFor('later')")));
        EXPECT_TRUE(static_cast<bool>(lua->RunString("return kxr.startLoading('level')")));
        EXPECT_EQ(manager->GetUnitsToLoad(), 3);
        lua->RunString("kxr.clearLoadProgress()");
        EXPECT_EQ(manager->GetUnitsToLoad(), 0);
        // Stores a copy of the function in a script global, so it outlives the manager's scope.
        lua->RunString("kept = kxr.waitingFor");
    }
    // The functions hold the manager weakly: once it is gone they reach
    // nothing, also through copies a script kept.
    EXPECT_FALSE(static_cast<bool>(lua->RunString("kxr.clearLoadProgress() return kept('level')")));
}
