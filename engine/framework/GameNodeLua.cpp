/*
 * Connects game nodes to Lua: each node gets a box, a table holding the node's address in "__cpp"
 * under the shared kxr.GameNode metatable, built once from the functions below and the class
 * script. A set of live addresses lets FromBoxPointer refuse nodes that are gone; ClearBox removes
 * the node and blanks its "__cpp". Setup reads a Lua description, following its "setup" base and
 * building its "children" through the object factory under depth and self-listing guards, while
 * Save writes non-default fields back. Each glue function acts on the node behind its first
 * argument.
 */
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include <boost/function.hpp>

#include "engine/core/Log.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/StringHelpers.h"
#include "engine/framework/AnimTreeCalls.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameNode.h"
#include "engine/framework/GameNodeGlue.h"
#include "engine/framework/GameTree.h"
#include "engine/script/LuaAccess.h"
#include "engine/script/LuaBoxing.h"
#include "engine/script/LuaEngineCall.h"
#include "engine/script/LuaIterator.h"
#include "engine/script/LuaStackGuard.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"

namespace KX2 {

namespace {

constexpr const char* kRegistryName = "kxr.GameNode";
// Bound on how deeply "setup" or "children" descriptions nest, counted per key.
constexpr int kMaxNestingDepth = 32;

// Counts one level of a description's nesting for as long as it lives;
// false past the bound, which is reported.
class NestingGuard {
public:
    // Enters only below the bound, so the counter never passes kMaxNestingDepth; a refused guard
    // leaves the counter as it was.
    NestingGuard(int& depth, const char* key) : m_Depth(depth), m_Entered(depth < kMaxNestingDepth) {
        if (m_Entered) {
            ++m_Depth;
        } else {
            KX2_ERROR(FormatString("Nested \"%s\" descriptions go too deep", key));
        }
    }
    ~NestingGuard() {
        if (m_Entered) --m_Depth;
    }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    explicit operator bool() const { return m_Entered; }

private:
    int& m_Depth;
    const bool m_Entered;
};

// The table's identity as an address, used to spot a table that is already being expanded; the
// stack is left as found.
const void* TableAddress(const LuaVar& table) {
    lua_State* lua = table.GetState();
    table.PushOntoStack();
    const void* address = lua_topointer(lua, -1);
    lua_pop(lua, 1);
    return address;
}

// The addresses of the nodes that have a box and are alive. Never freed:
// nodes may die in static destructors.
std::unordered_set<const void*>& LiveBoxes() {
    static auto* boxes = new std::unordered_set<const void*>;
    return *boxes;
}

// Builds "kxr.GameNode": its own functions first, then the class script,
// whose fields win. False when the script failed.
bool EnsureGameNodeMetatable(lua_State* lua) {
    luaL_getmetatable(lua, kRegistryName);
    const bool exists = !lua_isnil(lua, -1);
    lua_pop(lua, 1);
    // Built once per state; later calls find it in the registry.
    if (exists) return true;
    luaL_newmetatable(lua, kRegistryName);
    const int metatable = lua_gettop(lua);
    lua_pushvalue(lua, metatable);
    // The metatable is its own __index, so boxes see its functions as methods.
    lua_setfield(lua, metatable, "__index");
    lua_pushvalue(lua, metatable);
    // A null name registers the functions into the table on top of the stack, the copy pushed just
    // before.
    luaL_register(lua, nullptr, kGameNodeMethods);
    lua_settop(lua, metatable);
    int error = LoadClassScript(lua, "engine/GameNode.lua");
    if (error == 0) {
        const LuaState::ScriptCall call;
        error = lua_pcall(lua, 0, 0, 0);
    }
    if (error != 0) {
        const char* text = lua_tostring(lua, -1);
        if (Log* log = Log::GetGlobal()) {
            log->WriteAt(__FILE__, "KX2::GameNode::InitializeLua", __LINE__, LOG_ERROR, "%s\n",
                         text != nullptr ? text : "");
        }
        // The stack returns to its height on entry, dropping the metatable and the error text.
        lua_settop(lua, metatable - 1);
        return false;
    }
    LuaAccess::GetField(lua, LUA_GLOBALSINDEX, "kxr");
    LuaAccess::GetField(lua, -1, "GameNode");
    const int classTable = lua_gettop(lua);
    lua_pushnil(lua);
    // Each key and value of kxr.GameNode is copied raw into the metatable: the key is duplicated
    // and moved below the value, rawset pops both, and the original key stays for Next.
    while (LuaAccess::Next(lua, classTable)) {
        lua_pushvalue(lua, -2);
        lua_insert(lua, -2);
        lua_rawset(lua, metatable);
    }
    // Pops the class table, kxr and the metatable.
    lua_settop(lua, metatable - 1);
    return true;
}

// Adapters bound into each box's metatable as reset, set and sibling.
void CallReset(GameNode* node) { node->Reset(); }
void CallSetup(GameNode* node, const LuaVar& desc) { node->Setup(desc); }
GameNode* SiblingOf(GameNode* node) { return node->GetSibling(); }

void CheckExactly(lua_State* lua, int count) {
    // Any other count raises a Lua argument error naming argument count + 1.
    if (lua_gettop(lua) != count) luaL_argerror(lua, count + 1, "too many arguments");
}

// Moves the node under parent keeping its root-space origin.
void LinkKeepingPosition(GameNode* parent, GameNode* node) {
    // Offsets are taken before linking; example: a node at root (30, 40) moved under a parent at
    // (10, 10) gets local (20, 30).
    const float x = node->GetGlobalX() - parent->GetGlobalX();
    const float y = node->GetGlobalY() - parent->GetGlobalY();
    GameTree::LinkNodeUnder(parent, node);
    // When the link did not take, the position stays as it was.
    if (node->GetParent() != parent) return;
    node->SetX(x);
    node->SetY(y);
}

// A flag argument: a boolean, or "flip" to toggle; other strings and numbers
// change nothing; anything else is an argument error.
bool ReadFlag(lua_State* lua, bool current) {
    luaL_checkany(lua, 2);
    if (lua_isboolean(lua, 2)) return lua_toboolean(lua, 2) != 0;
    // Example: with current true, "flip" gives false, while "yes" or 1 gives true.
    if (lua_type(lua, 2) == LUA_TSTRING) return std::string(lua_tostring(lua, 2)) == "flip" ? !current : current;
    if (lua_type(lua, 2) == LUA_TNUMBER) return current;
    luaL_argerror(lua, 2, "boolean or \"flip\" expected");
    return current;
}

}  // namespace

GameNode* GameNode::FromBoxPointer(const void* pointer) {
    // Only addresses recorded by InitializeLua and not yet removed by ClearBox are turned back
    // into nodes.
    if (pointer == nullptr || LiveBoxes().count(pointer) == 0) return nullptr;
    // The set holds addresses of GameNode objects themselves, so the cast back yields the node.
    return static_cast<GameNode*>(const_cast<void*>(pointer));
}

void GameNode::InitializeLua(GameNode* node, const boost::shared_ptr<LuaState>& given) {
    if (node == nullptr) return;
    // The given state wins, then the node's own, then the application's.
    boost::shared_ptr<LuaState> state = given;
    if (state) {
        node->m_LuaObject.AdoptState(state);
    } else if (node->m_LuaObject.GetLua()) {
        state = node->m_LuaObject.GetLua();
    } else {
        Application* application = Application::Instance();
        if (application != nullptr) state = application->GetLuaState();
        if (!state) return;
        node->m_LuaObject.AdoptState(state);
    }
    lua_State* lua = state->GetState();
    KX2_ASSERT(lua != 0, "");
    if (lua == nullptr) return;
    // The guard restores the stack when the call returns.
    LuaStackGuard guard(state);
    // If the metatable cannot be built, the node keeps its adopted state but gets no box.
    if (!EnsureGameNodeMetatable(lua)) return;
    // One hash slot, for "__cpp".
    lua_createtable(lua, 0, 1);
    lua_pushlightuserdata(lua, node);
    lua_setfield(lua, -2, "__cpp");
    luaL_getmetatable(lua, kRegistryName);
    lua_setmetatable(lua, -2);
    node->m_LuaObject.ReferenceFromStack();
    // Recorded only once the box exists, so FromBoxPointer accepts the address from now on.
    LiveBoxes().insert(node);
    LuaVar metatable = node->m_LuaObject.GetMetatable();
    // Assigned on every boxing, each time to the same shared metatable.
    metatable["reset"] = boost::function<void(GameNode*)>(&CallReset);
    metatable["set"] = boost::function<void(GameNode*, const LuaVar&)>(&CallSetup);
    metatable["sibling"] = boost::function<GameNode*(GameNode*)>(&SiblingOf);
}

void GameNode::SetupMetatableForObject(const char* registryName, GameNode* node,
                                       const char* parentName, const char* script,
                                       const char* luaName, const luaL_Reg* functions) {
    Application* application = Application::Instance();
    // Nothing happens without an application, its Lua state or a node.
    if (application == nullptr || !application->GetLuaState() || node == nullptr) return;
    const boost::shared_ptr<LuaState> state = application->GetLuaState();
    lua_State* lua = state->GetState();
    KX2_ASSERT(lua != 0, "");
    if (lua == nullptr) return;
    // A result of 1 from SetupMetatableForClass ends the call with the box unchanged.
    if (SetupMetatableForClass(lua, registryName, parentName, script, luaName, functions) == 1) return;
    // Only a box living in the application's state gets the class metatable.
    if (node->m_LuaObject.GetState() != lua) return;
    LuaStackGuard guard(state);
    node->m_LuaObject.PushOntoStack();
    if (!lua_istable(lua, -1)) return;
    luaL_getmetatable(lua, registryName);
    lua_setmetatable(lua, -2);
}

void GameNode::ClearBox() {
    // Removed first, so FromBoxPointer rejects the address before anything else runs.
    LiveBoxes().erase(static_cast<const void*>(this));
    lua_State* lua = m_LuaObject.GetState();
    // A negative reference means the node holds no box.
    if (lua != nullptr && m_LuaObject.GetRef() >= 0) {
        // Raw, so no script metamethod runs inside a destructor.
        m_LuaObject.PushOntoStack();
        if (lua_istable(lua, -1)) {
            lua_pushstring(lua, "__cpp");
            lua_pushnil(lua);
            lua_rawset(lua, -3);
        }
        lua_pop(lua, 1);
    }
    // Drops the box and the state, leaving the node unboxed.
    m_LuaObject.AdoptState(boost::shared_ptr<LuaState>());
}

void GameNode::Setup(const LuaVar& desc) {
    KX2_ASSERT(desc.IsTable(), "");
    if (!desc.IsTable()) return;
    // A "setup" chain that leads back to itself would recurse without end.
    static int setupDepth = 0;
    // The base description applies first, so this table's own fields override it.
    const LuaVar base = desc.QueryVar("setup");
    if (base.IsTable()) {
        // The counter is shared by all nodes; past 32 nested bases the error is reported and the
        // base is skipped.
        if (NestingGuard nested{setupDepth, "setup"}) Setup(base);
    }
    std::string name;
    // Each field's type is checked first, so a field of the wrong type is ignored rather than
    // converted.
    if (desc.QueryVar("name").IsString() && desc.QueryKey("name", name)) m_Name = name;
    float value = 0.0f;
    if (desc.QueryVar("x").IsNumber() && desc.QueryKey("x", value)) SetX(value);
    if (desc.QueryVar("y").IsNumber() && desc.QueryKey("y", value)) SetY(value);
    bool flag = false;
    if (desc.QueryVar("suspended").IsBoolean() && desc.QueryKey("suspended", flag)) SetSuspended(flag);
    if (desc.QueryVar("visible").IsBoolean() && desc.QueryKey("visible", flag)) SetVisible(flag);
    int tag = 0;
    if (desc.QueryVar("tag").IsNumber() && desc.QueryKey("tag", tag)) SetTag(tag);
    // Children are appended to any the node already has.
    AddChildrenFrom(desc.QueryVar("children"));
}

void GameNode::AddChildrenFrom(const LuaVar& children) {
    if (!children.IsTable()) return;
    Application* application = Application::Instance();
    const boost::shared_ptr<ObjectFactory> factory =
        application != nullptr ? application->GetObjectFactory() : boost::shared_ptr<ObjectFactory>();
    if (!factory) return;
    // A description listed under its own "children" (or a descendant's)
    // would recurse without end, and twice listed, fan out without end.
    static int childrenDepth = 0;
    // The lists being expanded right now, outermost first, across all nodes.
    static std::vector<const void*> openLists;
    const void* list = TableAddress(children);
    // Example: a table whose children include itself is found here on the inner call and refused.
    if (std::find(openLists.begin(), openLists.end(), list) != openLists.end()) {
        KX2_ERROR("A description lists itself under \"children\"");
        return;
    }
    NestingGuard nested{childrenDepth, "children"};
    // A refused guard returns before the list is pushed, so Close pops only after a push.
    if (!nested) return;
    openLists.push_back(list);
    struct Close {
        ~Close() { openLists.pop_back(); }
    } close;
    for (LuaIterator<LuaVar> entry = children.Begin(); entry != children.End(); ++entry) {
        const LuaVar child = entry.GetValue();
        // Non-table entries are skipped, as are those the factory cannot create.
        if (!child.IsTable()) continue;
        const SmartPtr<GameNode> node = factory->CreateObject(child);
        if (node) GameTree::LinkNodeUnder(this, node.get());
    }
}

void GameNode::Save(LuaVar& out) {
    // A target without a state takes the node's own.
    if (!out.GetLua()) out = LuaVar(m_LuaObject.GetLua());
    if (!out.IsTable()) out.AssignNewTable();
    // Only non-default fields are written, so Setup on a fresh node from this table restores them.
    if (!m_Name.empty()) out["name"] = m_Name.c_str();
    if (GetX() != 0.0f) out["x"] = GetX();
    if (GetY() != 0.0f) out["y"] = GetY();
    if (m_Suspended) out["suspended"] = true;
    if (!m_Visible) out["visible"] = false;
    if (GetTag() != 0) out["tag"] = out.MakeValue(GetTag());
}

void GameNode::SetDoOften(const LuaVar& theFunction) {
    // Only a non-nil value is asserted to be a function.
    if (!theFunction.IsNil()) KX2_ASSERT(theFunction.IsFunction(), "");
    m_LuaObject["__doOften"] = theFunction;
    // The flag lets TickUpdate skip the Lua lookup for nodes without a function.
    m_HasDoOften = !theFunction.IsNil();
}

void GameNode::TickUpdate(int elapsedMs) {
    Update(elapsedMs);
    if (!m_HasDoOften) return;
    const LuaVar& box = m_LuaObject;
    // Called with the frame's elapsed milliseconds, after the node's own Update.
    box["__doOften"].Invoke(elapsedMs);
}

int glue_tostring(lua_State* lua) {
    if (!lua_istable(lua, 1)) luaL_typerror(lua, 1, "table");
    lua_getfield(lua, 1, "__cpp");
    // A table without "__cpp", such as the metatable itself, gets a placeholder text instead of an
    // error.
    const bool isMetatable = lua_isnil(lua, -1);
    lua_pop(lua, 1);
    if (isMetatable) {
        lua_pushstring(lua, "GameNode metatable?");
        return 1;
    }
    const std::string text = CheckCppObject(lua, 1)->ToLuaString();
    lua_pushlstring(lua, text.data(), text.size());
    return 1;
}

int glue_becomeChildOf(lua_State* lua) {
    CheckExactly(lua, 2);
    GameNode* self = CheckCppObject(lua, 1);
    // Nil reaches the assert below; anything else must be a live box.
    GameNode* parent = lua_isnil(lua, 2) ? nullptr : CheckCppObject(lua, 2);
    KX2_ASSERT(parent != NULL, "The new parent cannot be nil");
    if (parent == nullptr) return 1;
    KX2_ASSERT(parent != self, "The new parent must be different");
    // Linking to itself is asserted against and ignored; otherwise the node keeps its root-space
    // origin.
    if (parent != self) LinkKeepingPosition(parent, self);
    return 1;
}

int glue_bringToFront(lua_State* lua) {
    CheckExactly(lua, 1);
    GameNode* node = CheckCppObject(lua, 1);
    GameNode* parent = node->GetParent();
    KX2_ASSERT(parent != NULL, "The supplied parent node cannot be NULL");
    // Linking again under the same parent moves the node last among its siblings; a node without a
    // parent is left alone.
    if (parent != nullptr) LinkKeepingPosition(parent, node);
    return 1;
}

int glue_cancelAnimations(lua_State* lua) {
    CancelNodeAnimations(CheckCppObject(lua, 1));
    return 1;
}

int glue_child(lua_State* lua) {
    if (lua_gettop(lua) >= 4) luaL_argerror(lua, 4, "too many arguments");
    GameNode* node = CheckCppObject(lua, 1);
    const std::string name = luaL_checkstring(lua, 2);
    // Recursive unless a third argument is given and is false or nil.
    const bool recursive = lua_gettop(lua) < 3 || lua_toboolean(lua, 3) != 0;
    PushBox(lua, node->GetChild(name, recursive));
    return 1;
}

int glue_doOften(lua_State* lua) {
    CheckExactly(lua, 2);
    GameNode* node = CheckCppObject(lua, 1);
    const LuaVar theFunction = LuaVar::CreateFromStack(LuaStackIndex(LuaState::WrapState(lua), 2));
    node->SetDoOften(theFunction);
    return 0;
}

int glue_isVisible(lua_State* lua) {
    lua_pushboolean(lua, CheckCppObject(lua, 1)->IsVisible() ? 1 : 0);
    return 1;
}

namespace {

// moveBehind and moveInFrontOf.
int MoveBeside(lua_State* lua, void (*link)(GameNode*, GameNode*)) {
    CheckExactly(lua, 2);
    GameNode* node = CheckCppObject(lua, 1);
    GameNode* sibling = lua_isnil(lua, 2) ? nullptr : CheckCppObject(lua, 2);
    KX2_ASSERT(sibling != NULL, "The supplied sibling cannot be nil");
    // The sibling comes first: moveBehind links the node before it, moveInFrontOf after it.
    if (sibling != nullptr) link(sibling, node);
    return 1;
}

}  // namespace

int glue_moveBehind(lua_State* lua) { return MoveBeside(lua, &GameTree::LinkNodeBefore); }

int glue_moveInFrontOf(lua_State* lua) { return MoveBeside(lua, &GameTree::LinkNodeAfter); }

int glue_parent(lua_State* lua) {
    CheckExactly(lua, 1);
    PushBox(lua, CheckCppObject(lua, 1)->GetParent());
    return 1;
}

int glue_parentX(lua_State* lua) {
    GameNode* parent = CheckCppObject(lua, 1)->GetParent();
    // The parent's root-space position, or 0 for a root; adding x and y gives the node's own root
    // position.
    lua_pushnumber(lua, parent != nullptr ? parent->GetGlobalX() : 0.0f);
    return 1;
}

int glue_parentY(lua_State* lua) {
    GameNode* parent = CheckCppObject(lua, 1)->GetParent();
    lua_pushnumber(lua, parent != nullptr ? parent->GetGlobalY() : 0.0f);
    return 1;
}

int glue_removeFromParent(lua_State* lua) {
    CheckExactly(lua, 1);
    // Only marks the node obsolete; GetChild then skips it.
    CheckCppObject(lua, 1)->SetObsolete(true);
    return 1;
}

int glue_setName(lua_State* lua) {
    GameNode* node = CheckCppObject(lua, 1);
    luaL_checkany(lua, 2);
    std::size_t length = 0;
    // The length keeps embedded zero bytes; a number is accepted and taken as its text.
    const char* text = luaL_checklstring(lua, 2, &length);
    node->SetName(std::string(text, length));
    return 1;
}

int glue_setSuspended(lua_State* lua) {
    GameNode* node = CheckCppObject(lua, 1);
    node->SetSuspended(ReadFlag(lua, node->IsSuspended()));
    return 1;
}

int glue_setVisible(lua_State* lua) {
    GameNode* node = CheckCppObject(lua, 1);
    const bool visible = ReadFlag(lua, node->IsVisible());
    // A string or number other than "flip" calls nothing, while an explicit boolean always calls
    // SetVisible, even when unchanged.
    if (visible != node->IsVisible() || lua_isboolean(lua, 2)) node->SetVisible(visible);
    return 1;
}

int glue_setX(lua_State* lua) {
    CheckExactly(lua, 2);
    GameNode* node = CheckCppObject(lua, 1);
    node->SetX(static_cast<float>(luaL_checknumber(lua, 2)));
    return 1;
}

int glue_setY(lua_State* lua) {
    CheckExactly(lua, 2);
    GameNode* node = CheckCppObject(lua, 1);
    node->SetY(static_cast<float>(luaL_checknumber(lua, 2)));
    return 1;
}

int glue_suspended(lua_State* lua) {
    lua_pushboolean(lua, CheckCppObject(lua, 1)->IsSuspended() ? 1 : 0);
    return 1;
}

int glue_x(lua_State* lua) {
    // The position relative to the parent, not the root.
    lua_pushnumber(lua, CheckCppObject(lua, 1)->GetX());
    return 1;
}

int glue_y(lua_State* lua) {
    lua_pushnumber(lua, CheckCppObject(lua, 1)->GetY());
    return 1;
}

int glue_name(lua_State* lua) {
    const std::string& name = CheckCppObject(lua, 1)->GetName();
    lua_pushlstring(lua, name.data(), name.size());
    return 1;
}

// "visible" is a second name for isVisible, and "__tostring" gives tostring its text for boxes.
const luaL_Reg kGameNodeMethods[] = {
    {"__tostring", &EngineFunction<&glue_tostring>},
    {"becomeChildOf", &EngineFunction<&glue_becomeChildOf>},
    {"bringToFront", &EngineFunction<&glue_bringToFront>},
    {"cancelAnimations", &EngineFunction<&glue_cancelAnimations>},
    {"child", &EngineFunction<&glue_child>},
    {"doOften", &EngineFunction<&glue_doOften>},
    {"isVisible", &EngineFunction<&glue_isVisible>},
    {"moveBehind", &EngineFunction<&glue_moveBehind>},
    {"moveInFrontOf", &EngineFunction<&glue_moveInFrontOf>},
    {"parent", &EngineFunction<&glue_parent>},
    {"parentX", &EngineFunction<&glue_parentX>},
    {"parentY", &EngineFunction<&glue_parentY>},
    {"removeFromParent", &EngineFunction<&glue_removeFromParent>},
    {"setName", &EngineFunction<&glue_setName>},
    {"setSuspended", &EngineFunction<&glue_setSuspended>},
    {"setVisible", &EngineFunction<&glue_setVisible>},
    {"setX", &EngineFunction<&glue_setX>},
    {"setY", &EngineFunction<&glue_setY>},
    {"suspended", &EngineFunction<&glue_suspended>},
    {"visible", &EngineFunction<&glue_isVisible>},
    {"x", &EngineFunction<&glue_x>},
    {"y", &EngineFunction<&glue_y>},
    {"name", &EngineFunction<&glue_name>},
    {nullptr, nullptr},
};

}  // namespace KX2
