/*
 * Gives each test a fresh temporary folder as its working directory, holding stub
 * engine/GameNode.lua and engine/Sprite.lua scripts. It also sets up a Lua state with a global kxr
 * table and installs a LuaApplication over it. TearDown undoes SetUp in reverse and fails the test
 * if anything was left on the Lua stack.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <boost/make_shared.hpp>

#include "engine/core/ObjectFactory.h"
#include "engine/framework/AnimTree.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameNode.h"
#include "engine/script/LuaHeaders.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"
#include "tests/support/ReportCapture.h"

namespace KX2Test {

// An application whose only managers are a Lua interpreter and an object
// factory.
class LuaApplication : public KX2::Application {
public:
    // Sets the application's members directly; no other managers are made.
    explicit LuaApplication(const boost::shared_ptr<KX2::LuaState>& lua) : Application("test") {
        m_LuaState = lua;
        m_ObjectFactory = boost::make_shared<KX2::ObjectFactory>();
    }
    // Kept out of the constructor so that only tests which ask for it get an animation tree.
    void MakeAnimTree() { m_AnimTree = KX2::AnimTree::Create(m_LuaState); }
};

// Runs each test in a fresh folder holding the class scripts, with an
// installed application and interpreter, so nodes get their boxes.
class LuaNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array;
        // afterwards it holds the path of the made folder.
        char pattern[] = "/tmp/kx2-nodes-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        std::filesystem::create_directories(m_Folder / "engine");
        WriteScript("engine/GameNode.lua", GameNodeScript());
        WriteScript("engine/Sprite.lua", "kxr.Sprite = kxr.Sprite or {}\n");
        m_PreviousFolder = std::filesystem::current_path();
        std::filesystem::current_path(m_Folder);
        // kxr must exist before a class script runs, since the Sprite script reads and sets
        // kxr.Sprite.
        Run("kxr = {}");
        KX2::Application::SetInstance(boost::make_shared<LuaApplication>(m_Lua));
    }

    void TearDown() override {
        KX2::Application::SetInstance(boost::shared_ptr<KX2::Application>());
        std::filesystem::current_path(m_PreviousFolder);
        std::filesystem::remove_all(m_Folder);
        // A test that pops everything it pushed leaves the stack at 0 entries.
        EXPECT_EQ(0, lua_gettop(L())) << "a test left values on the stack";
    }

    // Virtual so a derived fixture can write a different GameNode script; SetUp calls it on the
    // fully built test object.
    virtual std::string GameNodeScript() const { return "kxr.GameNode = {}\n"; }

    void WriteScript(const std::string& name, const std::string& text) {
        std::ofstream((m_Folder / name).string()) << text;
    }

    lua_State* L() const { return m_Lua->GetState(); }
    KX2::LuaVar Run(const std::string& code) { return m_Lua->RunString(code); }
    void SetGlobal(const std::string& name, KX2::GameNode* node) {
        m_Lua->GetGlobal(name) = node->GetLuaObject();
    }
    // The error message a chunk raises, or "" when it runs through.
    std::string ErrorOf(const std::string& code) {
        // The code is spliced into a function body passed to pcall, so it must be Lua statements,
        // and any error value is turned into text with tostring.
        KX2::LuaVar result = Run("local ok, e = pcall(function() " + code +
                                 " end) if ok then return '' end return tostring(e)");
        return static_cast<std::string>(result);
    }

    boost::shared_ptr<KX2::LuaState> m_Lua = boost::make_shared<KX2::LuaState>();
    std::filesystem::path m_Folder;
    std::filesystem::path m_PreviousFolder;
};

}  // namespace KX2Test
