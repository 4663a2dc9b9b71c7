#pragma once

#include <fstream>
#include <string>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include "engine/core/ObjectFactory.h"
#include "engine/framework/Application.h"
#include "engine/io/PropertyStore.h"
#include "engine/io/Registry.h"
#include "engine/script/LuaState.h"
#include "tests/support/RegistryText.h"
#include "tests/support/TempHome.h"

namespace KX2Test {

// An application that only names its game.
class NamedApplication : public KX2::Application {
public:
    explicit NamedApplication(const std::string& gameId, int32_t wrapperId = 7)
        : KX2::Application("manifest.xml")
    {
        m_GameID = gameId;
        m_ObjectFactory.reset(new KX2::ObjectFactory);
        m_WrapperID = wrapperId;
    }
};

// A temporary home with its own machine-wide hive, a Lua state and an
// installed application named "Test Game".
class PersistenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kxreg::SetHiveFile(kxreg::HKEY_LOCAL_MACHINE, m_Home.Path() + "/machine.reg");
        KX2::Application::SetInstance(boost::make_shared<NamedApplication>("Test Game"));
    }

    void TearDown() override
    {
        KX2::Application::SetInstance(boost::shared_ptr<KX2::Application>());
        kxreg::SetHiveFile(kxreg::HKEY_LOCAL_MACHINE, "");
    }

    // Writes the machine-wide hive, which the program itself only reads.
    void WriteMachineHive(const std::string& text) const
    {
        std::ofstream(m_Home.Path() + "/machine.reg", std::ios::binary) << text;
    }
    // One node of a saved file; empty when the file does not parse.
    static KX2::PropertyNodePtr ReadSavedNode(const std::string& path, KX2::ArchiveType type,
                                              const std::string& nodeId)
    {
        auto store = boost::make_shared<KX2::PropertyStore>();
        store->SetArchiveType(type);
        if (!store->IsValidXMLFile(path)) return {};
        store->Load(path);
        return store->GetNode(nodeId);
    }
    // The user's hive file as text.
    std::string UserHive() const { return TempHome::ReadFile(kxreg::GetHiveFile(kxreg::HKEY_CURRENT_USER)); }
    // The typed text of one value below the current user; "<missing>" when absent.
    static std::string ReadTyped(const std::string& keyPath, const std::string& name)
    {
        return ReadUserRegistryText(keyPath, name);
    }

    TempHome m_Home;
    boost::shared_ptr<KX2::LuaState> m_Lua = boost::make_shared<KX2::LuaState>();
};

}  // namespace KX2Test
