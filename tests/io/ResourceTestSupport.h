#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <boost/make_shared.hpp>

#include "engine/core/ObjectFactory.h"
#include "engine/framework/Application.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/ResourceManager.h"
#include "engine/io/ResourceObject.h"
#include "tests/io/IoTestSupport.h"
#include "tests/support/Wait.h"

namespace KX2Test {

// A resource that counts its loads, sleeps for its "sleep" milliseconds, with
// "untilstop" waits until its manager is asked to stop, and fails when "fail"
// is set.
class FakeResource : public KX2::ResourceObject {
public:
    static inline std::atomic<int> s_Loads{0};

    void SetProperties(const KX2::PropertyNode* node) override
    {
        KX2::ResourceObject::SetProperties(node);
        if (node == nullptr) return;
        if (node->HasProperty("fail")) m_Fail = node->GetProperty("fail")->AsBool();
        if (node->HasProperty("sleep")) m_SleepMilliseconds = node->GetProperty("sleep")->AsInt();
        if (node->HasProperty("untilstop")) m_UntilStop = node->GetProperty("untilstop")->AsBool();
    }
    void Load(KX2::ResourceManager& manager) override
    {
        ++s_Loads;
        std::this_thread::sleep_for(std::chrono::milliseconds(m_SleepMilliseconds));
        if (m_UntilStop) WaitUntil([&] { return manager.IsStopRequested(); });
        if (m_Fail) SetError(3);
        MarkLoaded();
    }
    boost::shared_ptr<KX2::BaseObject> GetObject() override { return shared_from_this(); }

private:
    bool m_Fail = false;
    bool m_UntilStop = false;
    int m_SleepMilliseconds = 1;
};

// An application holding just an object factory with the resource kinds.
class ResourceApplication : public KX2::Application {
public:
    ResourceApplication() : KX2::Application("manifest.xml")
    {
        m_ObjectFactory = boost::make_shared<KX2::ObjectFactory>();
        KX2::RegisterResourceFactories(*m_ObjectFactory);
        m_ObjectFactory->SetSharedFactory("Fake", boost::make_shared<KX2::ResourceFactory<FakeResource>>());
    }
};

class ResourceTest : public DataFolderTest {
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        FakeResource::s_Loads = 0;
        KX2::Application::SetInstance(boost::shared_ptr<KX2::Application>(new ResourceApplication()));
    }

    // A resource list of the given sections' XML.
    static void WriteList(const std::string& name, const std::string& sections)
    {
        WriteFile(name, "<?xml version=\"1.0\"?>\n<root><Vector id=\"Sections\">" + sections + "</Vector></root>\n");
    }

    boost::shared_ptr<KX2::ResourceManager> MakeManager(const std::string& list = "resources.xml")
    {
        auto manager = boost::make_shared<KX2::ResourceManager>();
        manager->AddResourceList(list);
        manager->ReloadResources();
        return manager;
    }

    // Polls as the game thread does; the bound only keeps a broken loader
    // from hanging the run.
    static bool WaitUntilLoaded(KX2::ResourceManager& manager)
    {
        return WaitUntil([&] { return manager.IsLoadingDone(); });
    }
};

}  // namespace KX2Test
