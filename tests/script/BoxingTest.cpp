/*
 * Checks how Lua boxing gives C++ game nodes their metatables. A derived class's C functions, its
 * class script and the GameNode script combine in a fixed order of precedence. CheckCppObject
 * turns away anything that is not a live node. Scripts that fail or define nothing are reported.
 * BoxedSprite registers "kxr.Sprite" on top of "kxr.GameNode", with engine/Sprite.lua and
 * kSpriteFunctions. Each test writes its scripts before the first object of a class is made.
 */
#include <string>

#include <boost/function.hpp>
#include <gtest/gtest.h>

#include "engine/framework/GameTree.h"
#include "engine/script/LuaBoxing.h"
#include "engine/script/LuaWrapper.h"
#include "tests/framework/LuaNodeFixture.h"

namespace KX2 {
namespace {

int SpriteX(lua_State* lua) {
    CheckCppObject(lua, 1);
    lua_pushstring(lua, "sprite x");
    return 1;
}

// Declared ahead because kSpriteFunctions needs it, while its body needs the complete BoxedSprite
// for CheckCppObjectOf.
int SpriteOnly(lua_State* lua);

// Ends with the {nullptr, nullptr} entry that marks the end of a luaL_Reg array.
const luaL_Reg kSpriteFunctions[] = {{"x", &SpriteX}, {"only", &SpriteOnly}, {nullptr, nullptr}};

// A boxed class of its own, as sprites are.
class BoxedSprite : public GameNode {
public:
    BoxedSprite() : GameNode("sprite") {
        // Called by every constructor. The missing-table test shows that later sprites reuse the
        // class metatable built by the first one.
        SetupMetatableForObject("kxr.Sprite", this, "kxr.GameNode", "engine/Sprite.lua", "Sprite",
                                kSpriteFunctions);
    }
};

int SpriteOnly(lua_State* lua) {
    CheckCppObjectOf<BoxedSprite>(lua, 1);
    lua_pushstring(lua, "only sprites");
    return 1;
}

// engine/GameNode.lua replaces the C function "y" and adds a function.
class BoxingTest : public KX2Test::LuaNodeTest {
protected:
    // Supplies engine/GameNode.lua. Its y replaces the C function y, and hello builds its result
    // from the C function name.
    std::string GameNodeScript() const override {
        return "kxr.GameNode = { y = function(self) return 'script y' end,\n"
               "                 hello = function(self) return 'hello ' .. self:name() end }\n";
    }
    std::string Text(const std::string& code) { return static_cast<std::string>(Run(code)); }
};

TEST_F(BoxingTest, ScriptsWinForGameNodeAndCFunctionsWinForDerivedClasses) {
    WriteScript("engine/Sprite.lua",
                "kxr.Sprite = { x = function() return 'script x' end, extra = function() return 'extra' end }\n");
    SmartPtr<GameNode> node(new GameNode("node"));
    SmartPtr<BoxedSprite> sprite(new BoxedSprite);
    SetGlobal("node", node.get());
    SetGlobal("sprite", sprite.get());
    // Sprite's C x beats its script x. GameNode's script y beats the C y and reaches sprites
    // through the base. The script-only extra is still found. A node's x comes from C and gives 0.
    // The class table itself has no metatable, and sprites and nodes get different metatables.
    const std::pair<const char*, const char*> cases[] = {
        {"return node:y()", "script y"},
        {"return node:hello()", "hello node"},
        {"return tostring(node:x())", "0"},
        {"return sprite:x()", "sprite x"},
        {"return sprite:y()", "script y"},
        {"return sprite:extra()", "extra"},
        {"return sprite:name()", "sprite"},
        {"return kxr.Sprite.only(sprite)", "only sprites"},
        {"return tostring(getmetatable(kxr.GameNode))", "nil"},
        {"return tostring(getmetatable(sprite) == getmetatable(node))", "false"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.second, Text(c.first)) << c.first;
    // Passing a node to a function that only takes sprites must fail with an error that names
    // BoxedSprite.
    const std::string error = static_cast<std::string>(
        Run("local ok, e = pcall(sprite.only, node) return e"));
    EXPECT_NE(std::string::npos, error.find("(not a ")) << error;
    EXPECT_NE(std::string::npos, error.find("BoxedSprite)")) << error;
}

TEST_F(BoxingTest, CheckCppObjectRefusesWhatIsNoLiveNode) {
    SmartPtr<GameNode> node(new GameNode("node"));
    SetGlobal("node", node.get());
    // Arguments that are not tables fail the type check. Tables with no __cpp, or with a __cpp
    // that is not an object, are turned away. A table that reaches node through __index passes.
    const std::pair<const char*, const char*> cases[] = {
        {"node.name(5)", "table expected, got number"},
        {"node.name()", "table expected, got no value"},
        {"node.name({})", "not a C++ object"},
        {"node.name({__cpp = 5})", "not a C++ object"},
        {"node.name(setmetatable({}, {__index = node}))", ""},
        {"node.name({__cpp = io.stdout})", "not a C++ object"},
    };
    for (const auto& c : cases) {
        const std::string error = ErrorOf(c.first);
        // An empty expected text marks the one case that has to succeed.
        if (*c.second == '\0') {
            EXPECT_EQ("", error) << c.first;  // "__cpp" is read with normal indexing
        } else {
            EXPECT_NE(std::string::npos, error.find(c.second)) << c.first << " gave " << error;
        }
    }
}

TEST_F(BoxingTest, AFailingGameNodeScriptIsLoggedAndLeavesTheFirstNodeUnboxed) {
    // GameNode.lua does not compile, so the first node stays without a Lua table, yet a second
    // node still answers name().
    WriteScript("engine/GameNode.lua", "this is not lua");
    SmartPtr<GameNode> first(new GameNode("first"));
    EXPECT_FALSE(first->GetLuaObject().IsTable());
    SmartPtr<GameNode> second(new GameNode("second"));
    SetGlobal("second", second.get());
    EXPECT_EQ("second", Text("return second:name()"));
}

TEST_F(BoxingTest, PrecompiledClassScriptsAreRefused) {
    // The length is given as 6 so that the trailing NUL is kept. The leading escape byte starts a
    // precompiled Lua chunk, which must be refused.
    WriteScript("engine/Sprite.lua", std::string("\x1bLuaQ\0", 6));
    KX2Test::ExpectReports reports;
    // Setup still returns 1; the refusal shows only as one report matching "error == 0".
    EXPECT_EQ(1, SetupMetatableForClass(L(), "kxr.Sprite", "kxr.GameNode", "engine/Sprite.lua",
                                        "Sprite", kSpriteFunctions));
    EXPECT_EQ(1u, reports.CountOf("error == 0"));
}

TEST_F(BoxingTest, AMissingClassTableIsReportedAndTheObjectKeepsItsClass) {
    WriteScript("engine/Sprite.lua", "-- defines nothing\n");
    KX2Test::ExpectReports reports;
    SmartPtr<BoxedSprite> sprite(new BoxedSprite);
    SetGlobal("sprite", sprite.get());
    // The script ran but left Sprite undefined, which gives one ERROR_DETECTED report, and the
    // sprite falls back to node behaviour.
    EXPECT_EQ(1u, reports.CountOf("ERROR_DETECTED"));
    EXPECT_EQ("Class metatable not found: Sprite", reports.Reports().front().message);
    EXPECT_EQ("0", Text("return tostring(sprite:x())"));
    // The half-built metatable stays: later sprites get it and behave like nodes.
    SmartPtr<BoxedSprite> later(new BoxedSprite);
    SetGlobal("later", later.get());
    EXPECT_EQ("0", Text("return tostring(later:x())"));
    // The second sprite adds no report, because it reuses the metatable without searching for the
    // class table again.
    EXPECT_EQ(1u, reports.Count());
}

}  // namespace
}  // namespace KX2
