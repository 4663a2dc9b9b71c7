#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <boost/shared_ptr.hpp>

#include "engine/core/BaseObject.h"
#include "engine/core/KXVector.h"
#include "engine/core/RepeatCounter.h"

struct lua_State;

namespace KX2 {

class DebugMenu;
class LuaVar;
class LuaTableRef;

// The owner of the one Lua interpreter, or a non-owning wrapper of the
// interpreter a Lua C function was called with. Always held by a
// boost::shared_ptr; every LuaVar keeps one.
class LuaState : public BaseObject {
public:
    enum eLoadSource { kFile = 0, kString = 1, kArchive = 2 };

    LuaState();
    explicit LuaState(lua_State* state);
    ~LuaState() override;
    // Adds the "[L] Lua >" sub-menu.
    virtual void SetDebugMenu(const SmartPtr<DebugMenu>& menu);
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    static boost::shared_ptr<LuaState> WrapState(lua_State* state);
    // A shared wrapper without an interpreter, for code handed no state.
    static const boost::shared_ptr<LuaState>& NoInterpreter();
    boost::shared_ptr<LuaState> SharedFromThis();

    bool Initialize();
    void DestroyState();
    // Null before the interpreter exists and after it is closed, also for
    // the wrappers of a closed interpreter.
    lua_State* GetState() const { return *m_State; }
    bool IsOwner() const { return m_IsOwner; }

    LuaVar RunFile(const std::string& path);
    LuaVar RunString(const std::string& code);
    LuaVar InternalRun(const std::string& name, eLoadSource source);
    void ReloadScripts();

    LuaVar GetGlobals();
    LuaTableRef GetGlobal(const std::string& name);
    LuaVar CreateTable();
    // The engine's global table "kxr", made when missing. Nil, after a
    // report, when a script has put something else there: nothing can be
    // registered into it then.
    LuaVar GetEngineTable();

    static std::string GetTypeString(int luaType);
    std::string GetStackDump();
    std::string GetTraceback();
    static std::string BuildTraceback(lua_State* state, const std::string& message);
    static std::string FormatErrorMessage(lua_State* state);

    // Whether calls through LuaVar log themselves: the owning state's
    // setting, looked up from any of its wrappers.
    static bool IsLoggingCalls(lua_State* state);
    bool GetLogCalls() const { return m_LogCalls; }
    void SetLogCalls(bool logCalls) { m_LogCalls = logCalls; }

    // Makes every script of the interpreter raise an error from its next
    // instruction or call on, until ClearStopRequest, so that a script in an
    // endless loop cannot keep the program from ending. Only stores (in
    // lua_sethook), so a signal handler may call it.
    static void RequestStop(lua_State* state);
    static void ClearStopRequest(lua_State* state);
    static bool IsStopRequested(lua_State* state);

    // One call from the engine into the scripts, held for its length. When
    // one such call has run for 5 s the log says so once, with the script's
    // file and line (a loop that never ends would otherwise leave only a
    // busy core); the call goes on.
    class ScriptCall {
    public:
        ScriptCall();
        ~ScriptCall();
        ScriptCall(const ScriptCall&) = delete;
        ScriptCall& operator=(const ScriptCall&) = delete;
    };
    // For tests: the millisecond clock the calls are timed by; null for the
    // system's.
    static void SetScriptCallClock(std::function<uint64_t()> clock);

    // Reports a script error the first time; its repeats are counted and
    // logged as a sum every ten seconds and when the interpreter closes.
    // The traceback, when the message has one, does not tell repeats apart.
    static void ReportScriptError(lua_State* state, const std::string& message);
    // For tests: the clock the repeats are timed by.
    void SetErrorRepeatClock(RepeatCounter::Clock clock) { m_ErrorRepeats.SetClock(std::move(clock)); }

    // The handler of the "[L] Lua >" entries.
    static int OnDebugMenuCommand(BaseObject* target, BaseObject* item);

    static int LuaErrorFunc(lua_State* state);
    static int OnLuaAlert(lua_State* state);
    static int OnLuaPanic(lua_State* state);
    static int PrintToLog(lua_State* state);

private:
    static LuaState* OwnerOf(lua_State* state);

    // The interpreter pointer lives in a cell that the owner shares with its
    // wrappers, so values made inside Lua C functions see the interpreter
    // close and never release into a closed one.
    std::shared_ptr<lua_State*> m_State;
    bool m_IsOwner = false;
    KXVector<std::pair<std::string, eLoadSource>> m_ScriptsToReload;
    bool m_LogCalls = false;
    RepeatCounter m_ErrorRepeats;
};

lua_State* StaticGetState(LuaState* state);
lua_State* StaticGetState(const LuaVar& var);

// Reads a number field of the options table at stack index 2; `out` stays
// unchanged when the field is missing or not a number.
void ReadNumberField(const char* key, lua_State* state, double& out);

// Loads Lua source text as a chunk and leaves it, or an error message, on the
// stack. Precompiled chunks are refused, named by shownName when it is given.
int LoadLuaChunk(lua_State* state, const std::string& text, const std::string& chunkName,
                 const std::string& shownName);

}  // namespace KX2
