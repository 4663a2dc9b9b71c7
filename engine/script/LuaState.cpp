/*
 * Owns a Lua 5.1 interpreter, or wraps a borrowed lua_State, and runs chunks from files, strings
 * or the archive under a traceback error handler. An owning LuaState stores its own address in the
 * registry under kOwnerKey, so static callbacks and wrappers made from a raw state can find it
 * with OwnerOf. Those wrappers share the owner's state cell, which DestroyState sets to null. A
 * count hook times each outermost script call, marked by ScriptCall objects, and warns once when
 * one runs long. RequestStop swaps in a hook that raises an error on every step until
 * ClearStopRequest restores the watch; repeats of one error message are folded into counts.
 */
#include "engine/script/LuaState.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/core/StringHelpers.h"
#include "engine/io/FileArchive.h"
#include "engine/io/MemoryBuffer.h"
#include "engine/script/LuaAccess.h"
#include "engine/script/LuaEngineCall.h"
#include "engine/script/LuaHeaders.h"
#include "engine/script/LuaStackGuard.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/ScriptLog.h"
#include "engine/script/LuaVar.h"
#include "platform/system/System.h"

namespace KX2 {

namespace {

// Its address keys the owning LuaState in the interpreter's registry.
const char kOwnerKey = 0;

bool EndsWith(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// kMissing is kept apart from other open failures so that InternalRun tries the ".luac" name only
// for a file that does not exist.
enum eFileLoad { kLoaded, kLoadFailed, kMissing, kUnreadable };

eFileLoad LoadFile(lua_State* state, const std::string& path, int& status) {
    // The deleter closes the file on every return path; unique_ptr skips it when fopen failed.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    // Open and read failures report LUA_ERRFILE; only a file that was read gets the loader's
    // status.
    status = LUA_ERRFILE;
    if (!file) {
        // Saved before formatting, which may change errno; only ENOENT counts as missing.
        const int error = errno;
        lua_pushstring(state, FormatString("cannot open %s: %s", path.c_str(), std::strerror(error)).c_str());
        return error == ENOENT ? kMissing : kUnreadable;
    }
    std::string text;
    char buffer[8192];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, count);
    // fread returning 0 ends the loop both at end of file and on an error; ferror tells the two
    // apart.
    if (std::ferror(file.get()) != 0) {
        lua_pushstring(state, FormatString("cannot read %s: %s", path.c_str(), std::strerror(errno)).c_str());
        return kUnreadable;
    }
    // A "#!" first line is skipped as the stand-alone interpreter does; the
    // line break stays so that line numbers hold.
    if (!text.empty() && text[0] == '#') text.erase(0, text.find('\n') == std::string::npos ? text.size() : text.find('\n'));
    // The "@" prefix makes Lua show the path as a file name in its messages and tracebacks.
    status = LoadLuaChunk(state, text, "@" + path, path);
    return status == 0 ? kLoaded : kLoadFailed;
}

// An unreadable file is an error of its own, not an empty chunk to run.
int LoadArchiveFile(lua_State* state, const std::string& name) {
    MemoryBuffer_t<unsigned char> buffer;
    if (!FileArchive::LoadFile(name, buffer, ArchiveType(ARCHIVE_USE_CURRENT))) {
        lua_pushstring(state, FormatString("cannot read %s", name.c_str()).c_str());
        return LUA_ERRFILE;
    }
    // The size is given explicitly, so bytes after an embedded zero are kept.
    std::string text(reinterpret_cast<const char*>(buffer.GetData()), static_cast<size_t>(buffer.GetSize()));
    return LoadLuaChunk(state, text, "@" + name, name);
}

std::string TextAt(lua_State* state, int index) {
    size_t length = 0;
    // lua_isstring also accepts numbers, which lua_tolstring converts to a string in place on the
    // stack; any other value gives an empty string.
    const char* text = lua_isstring(state, index) ? lua_tolstring(state, index, &length) : nullptr;
    return text != nullptr ? std::string(text, length) : std::string();
}

int CallTraceback(lua_State* state) {
    // [traceback, message]
    lua_pushinteger(state, 2);
    // Runs debug.traceback(message, 2); level 2 leaves CallTraceback itself out of the listing.
    lua_call(state, 2, 1);
    return 1;
}

// Script output: info, without location prefix or added newline.
constexpr uint32_t kPrintFlags = 0x181;

void LogScriptText(int line, const std::string& text) {
    WriteScriptLog(__FILE__, "KX2::LuaState::PrintToLog", line, kPrintFlags, text);
}

// What a stopped script is told; a stop is no fault of the script's, so it
// is logged once rather than reported.
constexpr const char* kStoppedText = "the program is ending: script stopped";
// Shared by all threads; only the first StopHook after ClearStopRequest logs its location.
std::atomic<bool> g_StopLogged{false};

void StopHook(lua_State* state, lua_Debug* where) {
    if (!g_StopLogged.exchange(true) && lua_getinfo(state, "Sl", where) != 0) {
        KX2_LOG(LOG_INFO, "Stopping the running script at %s:%d", where->short_src, where->currentline);
    }
    // The hook fires on every call, return and instruction, so a script that catches this error
    // with pcall meets it again at its next step.
    luaL_error(state, "%s", kStoppedText);
}

// How long one call into the scripts runs before the log says so, and how
// many instructions pass between two looks at the clock (about a
// millisecond of script).
constexpr uint64_t kLongCallMs = 5000;
constexpr int kWatchInstructions = 100000;

// The calls in progress on this thread, and which outermost call (or pause
// between two) runs now.
thread_local int t_ScriptCallDepth = 0;
// Changes on entry to and exit from each outermost call, so nested calls share one serial.
thread_local uint64_t t_ScriptCallSerial = 0;

struct CallWatch {
    // t_ScriptCallSerial starts at 0, so this initial value never matches and the first hook
    // always starts a new watch.
    uint64_t serial = ~uint64_t(0);
    uint64_t since = 0;
    bool logged = false;
};
thread_local CallWatch t_CallWatch;

std::function<uint64_t()>& ScriptCallClock() {
    // Empty unless SetScriptCallClock sets one; an empty clock means the system's monotonic
    // milliseconds.
    static std::function<uint64_t()> clock;
    return clock;
}

void WatchHook(lua_State* state, lua_Debug* where) {
    const uint64_t now = ScriptCallClock() ? ScriptCallClock()() : kxsys::MonotonicMilliseconds();
    CallWatch& watch = t_CallWatch;
    if (watch.serial != t_ScriptCallSerial) {
        // The first hook in a new call only notes the time, so a call is timed from its first
        // hook, up to kWatchInstructions instructions after it began.
        watch = CallWatch{t_ScriptCallSerial, now, false};
        return;
    }
    // One warning per call: with since at 1000 ms, a hook at 6200 ms in the same call logs "5 s",
    // and later hooks stay silent.
    if (watch.logged || now - watch.since < kLongCallMs) return;
    watch.logged = true;
    // logged is already set, so a location that cannot be read also ends the warnings for this
    // call.
    if (lua_getinfo(state, "Sl", where) == 0) return;
    KX2_LOG(LOG_WARNING, "A script has run for %d s in one call and goes on, now at %s:%d: a loop that never ends?",
            static_cast<int>((now - watch.since) / 1000), where->short_src, where->currentline);
}

// Replaces any hook the state had, the stop hook included.
void WatchCalls(lua_State* state) { lua_sethook(state, WatchHook, LUA_MASKCOUNT, kWatchInstructions); }

void ReportHandlerText(lua_State* state, const char* format) {
    // Takes the error text on the top of the stack and appends the traceback; the format receives
    // a line break and that text.
    std::string text = LuaState::FormatErrorMessage(state) + LuaState::BuildTraceback(state, "\r\n");
    LuaState::ReportScriptError(state, FormatString(format, "\r\n", text.c_str()));
}

// A message up to its traceback, the part that tells one error from another.
std::string WithoutTraceback(const std::string& message) {
    const size_t traceback = message.find("stack traceback:");
    if (traceback == std::string::npos) return message;
    // "a.lua:3: boom\nstack traceback:..." gives "a.lua:3: boom", with the whitespace before the
    // traceback trimmed.
    const size_t end = message.find_last_not_of("\r\n\t ", traceback == 0 ? 0 : traceback - 1);
    return end == std::string::npos ? std::string() : message.substr(0, end + 1);
}

void LogRepeats(const std::string& message, int32_t repeats, const char* when) {
    KX2_LOG(LOG_WARNING, "The script error below came %d more times %s:\n%s", static_cast<int>(repeats), when,
            message.c_str());
}

}  // namespace

// Precompiled chunks bypass the parser's checks; only text is ever loaded.
int LoadLuaChunk(lua_State* state, const std::string& text, const std::string& chunkName,
                 const std::string& shownName) {
    // Binary chunks begin with the first byte of LUA_SIGNATURE; any text that starts with that
    // byte is refused as well.
    if (!text.empty() && text[0] == LUA_SIGNATURE[0]) {
        // An empty shown name, as RunString passes, gives the message without a prefix.
        std::string prefix = shownName.empty() ? std::string() : shownName + ": ";
        lua_pushstring(state, (prefix + "precompiled chunks are not loaded").c_str());
        return LUA_ERRSYNTAX;
    }
    // Leaves either the compiled chunk or an error message on the top.
    return luaL_loadbuffer(state, text.data(), text.size(), chunkName.c_str());
}

// The cell starts as null; Initialize fills it.
LuaState::LuaState() : m_State(std::make_shared<lua_State*>(nullptr)), m_IsOwner(true) {
    Initialize();
}

LuaState::LuaState(lua_State* state) : m_IsOwner(false) {
    LuaState* owner = OwnerOf(state);
    // A state with an owner shares the owner's cell, so this wrapper sees null once the owner
    // closes the state. Any other state, null included, gets a cell of its own.
    m_State = owner != nullptr ? owner->m_State : std::make_shared<lua_State*>(state);
}

LuaState::~LuaState() {
    // Wrappers never close the state they refer to.
    if (m_IsOwner) DestroyState();
}

boost::shared_ptr<LuaState> LuaState::WrapState(lua_State* state) {
    return boost::shared_ptr<LuaState>(new LuaState(state));
}

const boost::shared_ptr<LuaState>& LuaState::NoInterpreter() {
    // A wrapper of no state, built once, for callers that have no LuaState.
    static const boost::shared_ptr<LuaState> none = WrapState(nullptr);
    return none;
}

boost::shared_ptr<LuaState> LuaState::SharedFromThis() {
    // Needs the object to be held by a shared pointer.
    return boost::static_pointer_cast<LuaState>(shared_from_this());
}

bool LuaState::Initialize() {
    // A wrapper has no interpreter of its own to make.
    if (!m_IsOwner) return true;
    KX2_ASSERT(GetState() == NULL, "State must be NULL. Can't call Initialize() twice.");
    // A second interpreter would orphan every value of the first.
    if (GetState() != nullptr) return false;
    // luaL_newstate gives null when it cannot allocate.
    lua_State* state = luaL_newstate();
    if (state == nullptr) return false;
    *m_State = state;
    lua_pushcfunction(state, OnLuaAlert);
    lua_setglobal(state, "_ALERT");
    // The panic handler is set before luaL_openlibs, so any unprotected error from here on reaches
    // OnLuaPanic.
    lua_atpanic(state, OnLuaPanic);
    luaL_openlibs(state);
    // The long-call watch applies to every script this state runs.
    WatchCalls(state);
    // Set after luaL_openlibs, which would otherwise put the base library's print back.
    lua_pushcfunction(state, PrintToLog);
    lua_setglobal(state, "print");
    lua_pushlightuserdata(state, nullptr);
    // A light user data holding a null pointer, raw-equal to every other null light user data.
    lua_setglobal(state, "null");
    lua_pushlightuserdata(state, const_cast<char*>(&kOwnerKey));
    lua_pushlightuserdata(state, this);
    // Stores registry[&kOwnerKey] = this, keyed by a light user data whose address no other key
    // shares; OwnerOf reads it back.
    lua_rawset(state, LUA_REGISTRYINDEX);
    return true;
}

void LuaState::DestroyState() {
    lua_State* state = GetState();
    if (!m_IsOwner || state == nullptr) return;
    // Pending repeat counts are logged while the owner still exists.
    m_ErrorRepeats.TakeCounts(
        [](const std::string& message, int32_t repeats) { LogRepeats(message, repeats, "until the end"); });
    KX2_ASSERT(lua_gettop(GetState()) == 0, "LuaState stack corrupted.");
    // After lua_close the cell is set to null, and every wrapper sharing it sees that.
    lua_close(state);
    *m_State = nullptr;
}

LuaState* LuaState::OwnerOf(lua_State* state) {
    if (state == nullptr) return nullptr;
    lua_pushlightuserdata(state, const_cast<char*>(&kOwnerKey));
    // The read is raw, so no metamethod runs; a state never registered reads nil, which
    // lua_touserdata turns into null.
    lua_rawget(state, LUA_REGISTRYINDEX);
    auto* owner = static_cast<LuaState*>(lua_touserdata(state, -1));
    lua_pop(state, 1);
    return owner;
}

bool LuaState::IsLoggingCalls(lua_State* state) {
    LuaState* owner = OwnerOf(state);
    return owner != nullptr && owner->m_LogCalls;
}

LuaVar LuaState::RunFile(const std::string& path) { return InternalRun(path, kFile); }

LuaVar LuaState::RunString(const std::string& code) { return InternalRun(code, kString); }

LuaVar LuaState::InternalRun(const std::string& name, eLoadSource source) {
    // Needs a shared owner, because both the result and the guard hold one.
    boost::shared_ptr<LuaState> self = SharedFromThis();
    LuaVar result(self);
    // Brings the stack back to its starting height on every return.
    LuaStackGuard guard(self);
    lua_State* state = GetState();
    if (state == nullptr) return result;
    int height = lua_gettop(state);
    lua_pushcfunction(state, LuaErrorFunc);
    // The handler sits right above the caller's values, and the chunk or load error goes above it.
    int handler = height + 1;

    int status = 0;
    switch (source) {
        // Each LoadFile pushes one chunk or message. When "x.lua" is missing, "x.luac" is tried.
        // If both are missing, their two messages give way to one that names both; otherwise the
        // first message is removed so that the chunk or the second error sits right above the
        // handler.
        case kFile:
            // Only a missing script is looked for precompiled; an error about
            // the second name would hide what is wrong with the first.
            if (LoadFile(state, name, status) == kMissing && EndsWith(name, ".lua") &&
                LoadFile(state, name + "c", status) == kMissing) {
                lua_pop(state, 2);
                lua_pushstring(state, FormatString("cannot open %s: %s (nor %sc)", name.c_str(),
                                                   std::strerror(ENOENT), name.c_str()).c_str());
            } else if (lua_gettop(state) > handler + 1) {
                lua_remove(state, handler + 1);
            }
            break;
        case kString:
            status = LoadLuaChunk(state, name, name, std::string());
            break;
        case kArchive:
            status = LoadArchiveFile(state, name);
            break;
    }
    // A load failure is logged here; the handler and the message are dropped, and nil stands as
    // the result.
    if (status != 0) {
        KX2_ERROR(FormatErrorMessage(state));
        lua_settop(state, height);
        lua_pushnil(state);
    } else {
        // Marks the outermost call for the long-call watch.
        const ScriptCall call;
        status = lua_pcall(state, 0, LUA_MULTRET, handler);
        // A stop request raises a run-time error too, which the handler leaves unreported.
        if (status != 0) {
            // The handler reports run-time errors; these never reach it.
            if (status != LUA_ERRRUN && !IsStopRequested(state)) {
                KX2_ERROR(FormatString("LuaState error:%s%s", "\r\n", FormatErrorMessage(state).c_str()));
            }
            lua_settop(state, height);
            lua_pushnil(state);
        } else {
            // Once the handler is removed, only results remain above height. A chunk returning
            // nothing gives nil, and one returning 3 values keeps only the first.
            lua_remove(state, handler);
            int count = lua_gettop(state) - height;
            if (count == 0) lua_pushnil(state);
            if (count > 1) lua_settop(state, height + 1);
        }
    }
    // result takes the single value now on the top.
    result.ReferenceFromStack();
    return result;
}

void LuaState::ReloadScripts() {
    // Each remembered name is run again with the source it was loaded from, in the container's
    // order.
    for (const auto& script : m_ScriptsToReload) InternalRun(script.first, script.second);
}

LuaVar LuaState::GetGlobals() {
    LuaVar globals(SharedFromThis());
    lua_State* state = GetState();
    KX2_ASSERT(GetState(), "Must have LuaState");
    if (state == nullptr) return globals;
    // LUA_GLOBALSINDEX is a pseudo-index for the globals table.
    lua_pushvalue(state, LUA_GLOBALSINDEX);
    globals.ReferenceFromStack();
    return globals;
}

LuaTableRef LuaState::GetGlobal(const std::string& name) {
    LuaVar globals = GetGlobals();
    // A handle on the slot globals[name], through which that slot can be assigned.
    return LuaTableRef(globals, globals.MakeValue(name));
}

LuaVar LuaState::GetEngineTable() {
    static const char* const kName = "kxr";
    LuaVar globals = GetGlobals();
    LuaVar table = globals.QueryVar(kName);
    // A missing kxr is made as a new table and read back.
    if (table.IsNil() && GetState() != nullptr) {
        GetGlobal(kName).AssignNewTable();
        table = globals.QueryVar(kName);
    }
    // Without an interpreter, the nil var is returned without a report.
    if (table.IsTable() || GetState() == nullptr) return table;
    KX2_ERROR(FormatString("The engine's table \"%s\" is a %s: a script replaced it, and engine functions "
                           "cannot be registered", kName, table.GetTypeString().c_str()));
    // Any other type is reported, and a nil var is returned in its place.
    return table.GetNilRef();
}

LuaVar LuaState::CreateTable() {
    LuaVar table(SharedFromThis());
    table.AssignNewTable();
    return table;
}

std::string LuaState::GetTypeString(int luaType) {
    switch (luaType) {
        case LUA_TNONE: return "no variable";
        case LUA_TNIL: return "nil";
        case LUA_TBOOLEAN: return "boolean";
        case LUA_TLIGHTUSERDATA: return "light user data";
        case LUA_TNUMBER: return "number";
        case LUA_TSTRING: return "string";
        case LUA_TTABLE: return "table";
        case LUA_TFUNCTION: return "function";
        case LUA_TUSERDATA: return "user data";
        case LUA_TTHREAD: return "thread";
        default: break;
    }
    // Only a type code outside Lua's known ones reaches this point.
    KX2_ERROR("Unknown Lua variable type");
    return "unknown";
}

std::string LuaState::GetStackDump() {
    lua_State* state = GetState();
    if (state == nullptr) return std::string();
    std::string dump;
    int top = lua_gettop(state);
    // Slots run from 1 to the top, each written as a tab, its number and its value, joined by
    // "\r\n"; an empty stack gives an empty dump.
    for (int slot = 1; slot <= top; ++slot) {
        if (slot > 1) dump += "\r\n";
        dump += FormatString("\t%d: ", slot) + LuaVar::StackToString(state, slot, "\t");
    }
    return dump;
}

std::string LuaState::GetTraceback() {
    lua_State* state = GetState();
    if (state == nullptr) return std::string();
    return BuildTraceback(state, std::string());
}

std::string LuaState::BuildTraceback(lua_State* state, const std::string& message) {
    static const char* const kNone = "<no traceback available>\n";
    // Protected reads, so a globals table with a raising "__index" cannot end the process.
    LuaAccess::GetField(state, LUA_GLOBALSINDEX, "debug");
    if (!lua_istable(state, -1)) {
        lua_pop(state, 1);
        return kNone;
    }
    LuaAccess::GetField(state, -1, "traceback");
    if (!lua_isfunction(state, -1)) {
        lua_pop(state, 2);
        return kNone;
    }
    // A script may have replaced debug.traceback with anything; its error
    // must not reach the panic handler.
    int base = lua_gettop(state) - 1;
    lua_pushcfunction(state, CallTraceback);
    // [debug, traceback, CallTraceback] becomes [debug, CallTraceback, traceback], so the pcall
    // runs CallTraceback with traceback and the message.
    lua_insert(state, -2);
    lua_pushlstring(state, message.data(), message.size());
    std::string text;
    // An error in the call, or a result that is not a string, gives empty text.
    if (lua_pcall(state, 2, 1, 0) == 0) text = TextAt(state, -1);
    // base is the debug table's slot. With 3 values before, debug is at 4 and traceback at 5, so
    // base is 4 and settop(3) drops debug and the call's result.
    lua_settop(state, base - 1);
    return text;
}

std::string LuaState::FormatErrorMessage(lua_State* state) {
    std::string text = TextAt(state, -1);
    // "a.lua:12: boom" becomes "a.lua(12) : boom"; text with fewer than two colons is returned
    // unchanged.
    size_t first = text.find(':');
    if (first == std::string::npos) return text;
    size_t second = text.find(':', first + 1);
    if (second == std::string::npos) return text;
    return text.substr(0, first) + "(" + text.substr(first + 1, second - first - 1) + ") " +
           text.substr(second);
}

void LuaState::ReportScriptError(lua_State* state, const std::string& message) {
    LuaState* owner = OwnerOf(state);
    int32_t repeats = 0;
    // Repeats are matched on the message without its traceback, so one error reached by different
    // paths counts as one. Without an owner every message is logged; otherwise m_ErrorRepeats
    // decides between logging it in full and logging a summary when repeats is positive.
    if (owner == nullptr || owner->m_ErrorRepeats.IsFirst(WithoutTraceback(message), repeats)) {
        KX2_ERROR(message);
    } else if (repeats > 0) {
        const std::string when = FormatString("in %d seconds", static_cast<int>(owner->m_ErrorRepeats.GetIntervalMs() / 1000));
        LogRepeats(WithoutTraceback(message), repeats, when.c_str());
    }
}

void LuaState::RequestStop(lua_State* state) {
    if (state == nullptr) return;
    // Count 1 together with the call and return masks makes StopHook run at every step;
    // IsStopRequested recognises the request by this hook.
    lua_sethook(state, StopHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
}

void LuaState::ClearStopRequest(lua_State* state) {
    if (state == nullptr) return;
    // The watch hook replaces the stop hook, and the next stop will be logged again.
    WatchCalls(state);
    g_StopLogged.store(false);
}

LuaState::ScriptCall::ScriptCall() {
    // Only the outermost call starts a new serial; nested calls share it.
    if (t_ScriptCallDepth++ == 0) ++t_ScriptCallSerial;
}

// What runs between two calls (a finalizer, say) is timed on its own.
LuaState::ScriptCall::~ScriptCall() {
    if (--t_ScriptCallDepth == 0) ++t_ScriptCallSerial;
}

// An empty function brings back the system clock.
void LuaState::SetScriptCallClock(std::function<uint64_t()> clock) { ScriptCallClock() = std::move(clock); }

bool LuaState::IsStopRequested(lua_State* state) { return state != nullptr && lua_gethook(state) == StopHook; }

int LuaState::LuaErrorFunc(lua_State* state) {
    // The stop's own error is not reported; StopHook has already logged it once.
    if (IsStopRequested(state)) return 0;
    // CallEngine turns an engine exception thrown while reporting into a Lua error.
    return CallEngine(state, [state] { ReportHandlerText(state, "LuaState error:%s%s"); });
}

int LuaState::OnLuaAlert(lua_State* state) {
    return CallEngine(state, [state] { ReportHandlerText(state, "LuaState alert:%s%s"); });
}

int LuaState::OnLuaPanic(lua_State* state) {
    ReportHandlerText(state, "LuaState panic:%s%s");
    return 0;
}

int LuaState::PrintToLog(lua_State* state) {
    int count = lua_gettop(state);
    // count is taken first, so the arguments stay at 1 .. count below tostring.
    lua_getglobal(state, "tostring");
    for (int i = 1; i <= count; ++i) {
        lua_pushvalue(state, -1);
        lua_pushvalue(state, i);
        // The call is unprotected, so an error from tostring or a "__tostring" reaches the
        // caller's protected call.
        lua_call(state, 1, 1);
        if (!lua_isstring(state, -1)) {
            return luaL_error(state, "'tostring' must return a string to 'print'");
        }
        // Values are separated by tabs, and a line break ends the output.
        CallEngine(state, [state, i] {
            if (i > 1) LogScriptText(__LINE__, "\t");
            LogScriptText(__LINE__, TextAt(state, -1));
        });
        lua_pop(state, 1);
    }
    CallEngine(state, [] { LogScriptText(__LINE__, "\n"); });
    return 0;
}

lua_State* StaticGetState(LuaState* state) {
    KX2_ASSERT(state, "");
    if (state == nullptr) return nullptr;
    KX2_ASSERT(state->GetState(), "");
    return state->GetState();
}

lua_State* StaticGetState(const LuaVar& var) {
    KX2_ASSERT(var.GetState(), "");
    return var.GetState();
}

void ReadNumberField(const char* key, lua_State* state, double& out) {
    // Reads from argument 2 only when it is a table. A missing or non-number field leaves out as
    // it was, while numeric strings count as numbers.
    if (!lua_istable(state, 2)) return;
    LuaAccess::GetField(state, 2, key);
    if (lua_isnumber(state, -1)) out = lua_tonumber(state, -1);
    lua_pop(state, 1);
}

}  // namespace KX2
