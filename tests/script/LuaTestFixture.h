#pragma once

#include <gtest/gtest.h>

#include <string>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "engine/script/LuaHeaders.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaVar.h"
#include "tests/support/ReportCapture.h"

namespace KX2Test {

// A fresh interpreter per test; every test must leave its stack empty.
class LuaTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(lua_gettop(L()), 0) << "a test left values on the stack"; }

    lua_State* L() const { return m_Lua->GetState(); }
    KX2::LuaVar Run(const std::string& code) { return m_Lua->RunString(code); }

    boost::shared_ptr<KX2::LuaState> m_Lua = boost::make_shared<KX2::LuaState>();
};

}  // namespace KX2Test
