/*
 * Binds Sprite to Lua. BindLua builds the "kxr.Sprite" metatable from kSpriteMethods and, once
 * only, registers getImage and setImage on it. Each glue function checks that its first argument
 * is a sprite, checks the argument count, converts the Lua values and calls the matching sprite
 * getter or setter. Point-like arguments accept a point table, two numbers or, for anchor and
 * pivot, a kind name; unspecified coordinates keep their current values. Setup reads a description
 * table into the sprite and Save writes back only the values that differ from their defaults.
 * HoldForLua ties the life of a sprite made by a script to its Lua box.
 */
#include <new>
#include <string>

#include "engine/core/ObjectFactory.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameTree.h"
#include "engine/graphics/Image.h"
#include "engine/script/LuaBoxing.h"
#include "engine/script/LuaEngineCall.h"
#include "engine/script/LuaStackGuard.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"
#include "engine/sprite/AppLookups.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteAnimation.h"

namespace KX2 {

namespace {

void CheckExactly(lua_State* lua, int count) {
    // The error names the position just past count, which is the first extra argument.
    if (lua_gettop(lua) != count) luaL_argerror(lua, count + 1, "too many arguments");
}

Sprite* Self(lua_State* lua) { return Sprite::CheckSprite(lua, 1); }

void PushPoint(lua_State* lua, float x, float y) {
    // Leaves one new table {x = x, y = y} on the stack.
    lua_createtable(lua, 0, 2);
    lua_pushnumber(lua, x);
    lua_setfield(lua, -2, "x");
    lua_pushnumber(lua, y);
    lua_setfield(lua, -2, "y");
}

// A kind name, a point table or two numbers after the sprite.
struct PointArgument {
    // named means type holds a kind index from AnchorPoint::s_Names; otherwise point holds custom
    // coordinates.
    bool named = false;
    int type = kAnchorPoint_Custom;
    AnchorPoint point;
};

PointArgument ReadPointArgument(lua_State* lua, const AnchorPoint& current) {
    PointArgument argument;
    const int top = lua_gettop(lua);
    if (top == 2) {
        const int type = lua_type(lua, 2);
        if (type == LUA_TSTRING || type == LUA_TNUMBER) {
            argument.named = true;
            // A null default makes the name required; a number is matched by its text, and an
            // unknown name raises a Lua error.
            argument.type = luaL_checkoption(lua, 2, nullptr, AnchorPoint::s_Names);
            return argument;
        }
        if (type != LUA_TTABLE) luaL_typerror(lua, 2, "table");
        // The current point fills in the coordinates the table leaves out, so {x = 5} keeps y.
        double x = current.x;
        double y = current.y;
        ReadNumberField("x", lua, x);
        ReadNumberField("y", lua, y);
        argument.point = AnchorPoint(kAnchorPoint_Custom, static_cast<float>(x), static_cast<float>(y));
        return argument;
    }
    // Any count other than two or three arguments is an error.
    if (top != 3) luaL_argerror(lua, 4, "wrong number of arguments");
    const float x = static_cast<float>(luaL_checknumber(lua, 2));
    const float y = static_cast<float>(luaL_checknumber(lua, 3));
    argument.point = AnchorPoint(kAnchorPoint_Custom, x, y);
    return argument;
}

// x and y of setScale and setSkew: a point table, or two numbers.
void ReadPair(lua_State* lua, float& x, float& y) {
    // Four or more arguments are an error. Three means two numbers; otherwise argument 2 must be a
    // table, and missing fields keep the x and y passed in. For example, setSkew(s, {y = 0.2})
    // keeps the current x skew.
    if (lua_gettop(lua) >= 4) luaL_argerror(lua, 4, "too many arguments");
    if (lua_gettop(lua) == 3) {
        x = static_cast<float>(luaL_checknumber(lua, 2));
        y = static_cast<float>(luaL_checknumber(lua, 3));
        return;
    }
    if (!lua_istable(lua, 2)) luaL_typerror(lua, 2, "table");
    double dx = x;
    double dy = y;
    ReadNumberField("x", lua, dx);
    ReadNumberField("y", lua, dy);
    x = static_cast<float>(dx);
    y = static_cast<float>(dy);
}

int ReleaseHeldNode(lua_State* lua) {
    // Runs as __gc of the holder userdata: the SmartPtr is destroyed in place, which drops its
    // count, while Lua frees the memory.
    static_cast<SmartPtr<GameNode>*>(lua_touserdata(lua, 1))->~SmartPtr<GameNode>();
    return 0;
}

// The interpreter holds a count on the node for as long as the node's box
// lives, so a node made by a script does not die when the call returns.
void HoldForLua(lua_State* lua, GameNode* node) {
    // A node without a table box gets no holder and is only popped.
    PushBox(lua, node);
    if (!lua_istable(lua, -1)) {
        lua_pop(lua, 1);
        return;
    }
    // Builds a SmartPtr in Lua-owned memory, which takes a count on the node, and gives it a
    // metatable whose __gc releases that count.
    new (lua_newuserdata(lua, sizeof(SmartPtr<GameNode>))) SmartPtr<GameNode>(node);
    lua_createtable(lua, 0, 1);
    lua_pushcfunction(lua, &ReleaseHeldNode);
    lua_setfield(lua, -2, "__gc");
    lua_setmetatable(lua, -2);
    lua_pushstring(lua, "__owner");
    // Moves the key below the userdata so the rawset stores box.__owner = holder without calling
    // any __newindex. The final pop removes the box, leaving the stack as on entry.
    lua_insert(lua, -2);
    lua_rawset(lua, -3);
    lua_pop(lua, 1);
}

int glue_alpha(lua_State* lua) {
    lua_pushnumber(lua, Self(lua)->GetAlpha());
    return 1;
}

int glue_firstFrame(lua_State* lua) {
    Sprite* sprite = Self(lua);
    CheckExactly(lua, 1);
    sprite->SetFrame(0);
    return 0;
}

int glue_frame(lua_State* lua) {
    lua_pushnumber(lua, Self(lua)->GetFrameIndex());
    return 1;
}

int glue_frameCount(lua_State* lua) {
    lua_pushnumber(lua, Self(lua)->GetFrameCount());
    return 1;
}

int glue_height(lua_State* lua) {
    lua_pushnumber(lua, Self(lua)->GetHeight());
    return 1;
}

int glue_isInside(lua_State* lua) {
    Sprite* sprite = Self(lua);
    double x = 0.0;
    double y = 0.0;
    // Accepts two coordinates or one point table; values that are not numbers read as 0, and a
    // call with no coordinates is an error.
    if (lua_gettop(lua) == 3) {
        x = lua_tonumber(lua, 2);
        y = lua_tonumber(lua, 3);
    } else if (lua_gettop(lua) == 2) {
        if (!lua_istable(lua, 2)) luaL_typerror(lua, 2, "table");
        ReadNumberField("x", lua, x);
        ReadNumberField("y", lua, y);
    } else {
        luaL_argerror(lua, 2, "too few arguments");
    }
    lua_pushboolean(lua, sprite->IsInside(static_cast<float>(x), static_cast<float>(y)) ? 1 : 0);
    return 1;
}

int glue_lastFrame(lua_State* lua) {
    Sprite* sprite = Self(lua);
    CheckExactly(lua, 1);
    // Without an image the count is 1, so this goes to frame 0.
    sprite->SetFrame(sprite->GetFrameCount() - 1);
    return 0;
}

int glue_left(lua_State* lua) {
    lua_pushnumber(lua, Self(lua)->GetLeft());
    return 1;
}

int glue_new(lua_State* lua) {
    const LuaVar x = LuaVar::CreateFromStack(LuaStackIndex(LuaState::WrapState(lua), 1));
    // The sprite is placed at the value of the first argument as x, with y at 0.
    SmartPtr<Sprite> sprite(new Sprite(static_cast<float>(static_cast<double>(x)), 0.0f));
    // The holder is attached before the local SmartPtr goes out of scope, so the count taken by
    // the box's __owner keeps the sprite alive.
    HoldForLua(lua, sprite.get());
    PushBox(lua, sprite.get());
    return 1;
}

int glue_newChildSprite(lua_State* lua) {
    Sprite* parent = Self(lua);
    if (lua_gettop(lua) != 2) luaL_argerror(lua, 3, "must have one table argument");
    luaL_checktype(lua, 2, LUA_TTABLE);
    const LuaVar desc = LuaVar::CreateFromStack(LuaStackIndex(LuaState::WrapState(lua), 2));
    const Application* application = Application::Instance();
    const boost::shared_ptr<ObjectFactory> factory =
        application != nullptr ? application->GetObjectFactory() : boost::shared_ptr<ObjectFactory>();
    KX2_ASSERT(factory, "");
    // Without an object factory the call returns no values; an object that is not a Sprite returns
    // nil.
    if (!factory) return 0;
    const SmartPtr<Sprite> sprite = safe_dynamic_cast<Sprite>(factory->CreateObject(desc));
    KX2_ASSERT(sprite, "");
    if (!sprite) {
        lua_pushnil(lua);
        return 1;
    }
    // The new sprite is linked under the sprite the method was called on, and its box is returned.
    GameTree::LinkNodeUnder(parent, sprite.get());
    PushBox(lua, sprite.get());
    return 1;
}

// The anchor and pivot methods: a kind by name, or an explicit point.
template <class ByKind, class ByPoint>
int ApplyPoint(lua_State* lua, const AnchorPoint& (GraphicsSettings::*current)() const, ByKind byKind,
               ByPoint byPoint) {
    // The current point is read before the arguments are parsed, so a table form keeps the
    // coordinate it leaves out. A kind name goes to byKind and anything else to byPoint.
    Sprite* sprite = Self(lua);
    const PointArgument argument = ReadPointArgument(lua, (sprite->*current)());
    if (argument.named) {
        byKind(*sprite, argument.type);
    } else {
        byPoint(*sprite, argument.point);
    }
    return 0;
}

int glue_relocateAnchorPoint(lua_State* lua) {
    // The relocate forms keep the picture in place and move the node instead; the set forms below
    // move the picture.
    return ApplyPoint(
        lua, &GraphicsSettings::GetAnchorPoint, [](Sprite& s, int type) { s.RelocateAnchorPoint(type); },
        [](Sprite& s, const AnchorPoint& point) { s.RelocateAnchorPointValue(point); });
}

int glue_relocatePivotPoint(lua_State* lua) {
    return ApplyPoint(
        lua, &GraphicsSettings::GetPivotPoint, [](Sprite& s, int type) { s.RelocatePivotPoint(type); },
        [](Sprite& s, const AnchorPoint& point) { s.RelocatePivotPointValue(point); });
}

int glue_setAnchorPoint(lua_State* lua) {
    return ApplyPoint(
        lua, &GraphicsSettings::GetAnchorPoint, [](Sprite& s, int type) { s.SetAnchorPointType(type); },
        [](Sprite& s, const AnchorPoint& point) { s.SetAnchorPointXY(point.x, point.y); });
}

int glue_setPivotPoint(lua_State* lua) {
    return ApplyPoint(
        lua, &GraphicsSettings::GetPivotPoint, [](Sprite& s, int type) { s.SetPivotPointType(type); },
        [](Sprite& s, const AnchorPoint& point) { s.SetPivotPointXY(point.x, point.y); });
}

int glue_rotation(lua_State* lua) {
    lua_pushnumber(lua, Self(lua)->GetRotation());
    return 1;
}

int glue_scale(lua_State* lua) {
    Sprite* sprite = Self(lua);
    // Returns {x = scaleX, y = scaleY}.
    PushPoint(lua, sprite->GetScaleX(), sprite->GetScaleY());
    return 1;
}

int glue_setAlpha(lua_State* lua) {
    Sprite* sprite = Self(lua);
    CheckExactly(lua, 2);
    sprite->SetAlpha(static_cast<float>(luaL_checknumber(lua, 2)));
    return 0;
}

int glue_setColor(lua_State* lua) {
    Sprite* sprite = Self(lua);
    if (lua_gettop(lua) != 2) luaL_argerror(lua, 3, "must have one table argument");
    if (!lua_istable(lua, 2)) luaL_typerror(lua, 2, "table");
    // Channels the table leaves out keep their current values, so {red = 1} changes only red.
    const Color& current = sprite->GetColor();
    double a = current.a;
    double r = current.r;
    double g = current.g;
    double b = current.b;
    ReadNumberField("alpha", lua, a);
    ReadNumberField("red", lua, r);
    ReadNumberField("green", lua, g);
    ReadNumberField("blue", lua, b);
    sprite->SetColor(Color(static_cast<float>(a), static_cast<float>(r), static_cast<float>(g),
                           static_cast<float>(b)));
    return 0;
}

int glue_setFlipImageHorizontal(lua_State* lua) {
    Sprite* sprite = Self(lua);
    CheckExactly(lua, 2);
    // This uses Lua truthiness: nil and false turn flipping off, and every other value turns it
    // on.
    sprite->SetFlipHorizontal(lua_toboolean(lua, 2) != 0);
    return 0;
}

int glue_setFlipImageVertical(lua_State* lua) {
    Sprite* sprite = Self(lua);
    CheckExactly(lua, 2);
    sprite->SetFlipVertical(lua_toboolean(lua, 2) != 0);
    return 0;
}

int glue_setFrame(lua_State* lua) {
    Sprite* sprite = Self(lua);
    CheckExactly(lua, 2);
    // luaL_checkinteger raises a Lua error when the argument is not a number.
    sprite->SetFrame(static_cast<int32_t>(luaL_checkinteger(lua, 2)));
    return 0;
}

int glue_setObsolete(lua_State* lua) {
    Sprite* sprite = Self(lua);
    CheckExactly(lua, 1);
    sprite->SetObsolete(true);
    return 0;
}

int glue_setRotation(lua_State* lua) {
    Sprite* sprite = Self(lua);
    CheckExactly(lua, 2);
    // The value is passed through unchanged, while the animation keys "rotation" and "drotation"
    // convert degrees to radians; rotation() also returns the stored value as it is.
    sprite->SetRotation(static_cast<float>(luaL_checknumber(lua, 2)));
    return 0;
}

int glue_setScale(lua_State* lua) {
    Sprite* sprite = Self(lua);
    float x = 1.0f;
    float y = 1.0f;
    // With no value the scale resets to 1 on both axes. One number scales both axes, so
    // setScale(s, 2) gives (2, 2). A table or two numbers start from the current values:
    // setScale(s, {x = 3}) keeps y.
    if (lua_gettop(lua) == 2 && lua_type(lua, 2) == LUA_TNUMBER) {
        x = y = static_cast<float>(lua_tonumber(lua, 2));
    } else if (lua_gettop(lua) > 1) {
        x = sprite->GetScaleX();
        y = sprite->GetScaleY();
        ReadPair(lua, x, y);
    }
    sprite->SetScaleX(x);
    sprite->SetScaleY(y);
    return 0;
}

int glue_setSkew(lua_State* lua) {
    Sprite* sprite = Self(lua);
    // There is no single-number form: one number reaches ReadPair, which then requires a table.
    if (lua_gettop(lua) == 1) luaL_argerror(lua, 2, "value expected");
    float x = sprite->GetSkewX();
    float y = sprite->GetSkewY();
    ReadPair(lua, x, y);
    sprite->SetSkewX(x);
    sprite->SetSkewY(y);
    return 0;
}

int glue_skew(lua_State* lua) {
    Sprite* sprite = Self(lua);
    PushPoint(lua, sprite->GetSkewX(), sprite->GetSkewY());
    return 1;
}

int glue_top(lua_State* lua) {
    lua_pushnumber(lua, Self(lua)->GetTop());
    return 1;
}

int glue_width(lua_State* lua) {
    lua_pushnumber(lua, Self(lua)->GetWidth());
    return 1;
}

int glue_getImage(lua_State* lua) {
    Image* image = Self(lua)->GetImage().get();
    if (image == nullptr) {
        lua_pushnil(lua);
    } else {
        // A light userdata carries the raw pointer; the shared_ptr is not handed to Lua.
        lua_pushlightuserdata(lua, image);
    }
    return 1;
}

int glue_setImage(lua_State* lua) {
    Sprite* sprite = Self(lua);
    if (lua_type(lua, 2) == LUA_TLIGHTUSERDATA) {
        const void* pointer = lua_touserdata(lua, 2);
        const boost::shared_ptr<Image> image = Image::FromBoxPointer(pointer);
        // A null light userdata clears the image; a non-null pointer that FromBoxPointer does not
        // recognise raises an error.
        if (pointer != nullptr && !image) luaL_argerror(lua, 2, "not an Image");
        sprite->SetImage(image);
        return 0;
    }
    if (lua_type(lua, 2) == LUA_TSTRING) {
        // A string is passed whole to LookUpImage as the image id.
        sprite->SetImage(LookUpImage(lua_tostring(lua, 2)));
        return 0;
    }
    const LuaVar var = LuaVar::CreateFromStack(LuaStackIndex(LuaState::WrapState(lua), 2));
    KX2_ASSERT(var.IsNil(), "Unknown type");
    // Any other value clears the image; values other than nil are reported first.
    sprite->SetImage(boost::shared_ptr<Image>());
    return 0;
}

// These go directly onto the metatable, and BindLua registers them only when "getImage" is not
// there yet.
const luaL_Reg kSpriteMetatableFunctions[] = {
    {"getImage", &EngineFunction<&glue_getImage>},
    {"setImage", &EngineFunction<&glue_setImage>},
    {nullptr, nullptr},
};

// Each entry is wrapped in EngineFunction before being registered as a sprite method.
const luaL_Reg kSpriteMethods[] = {
    {"addSequentialAnimation", &EngineFunction<&SpriteAnimationLua::AddSequentialAnimation>},
    {"alpha", &EngineFunction<&glue_alpha>},
    {"beginAnimation", &EngineFunction<&SpriteAnimationLua::BeginAnimation>},
    {"beginSimultaneousAnimation", &EngineFunction<&SpriteAnimationLua::BeginSimultaneousAnimation>},
    {"endSimultaneousAnimation", &EngineFunction<&SpriteAnimationLua::EndSimultaneousAnimation>},
    {"firstFrame", &EngineFunction<&glue_firstFrame>},
    {"frame", &EngineFunction<&glue_frame>},
    {"frameCount", &EngineFunction<&glue_frameCount>},
    {"height", &EngineFunction<&glue_height>},
    {"isInside", &EngineFunction<&glue_isInside>},
    {"lastFrame", &EngineFunction<&glue_lastFrame>},
    {"left", &EngineFunction<&glue_left>},
    {"new", &EngineFunction<&glue_new>},
    {"newChildSprite", &EngineFunction<&glue_newChildSprite>},
    {"relocateAnchorPoint", &EngineFunction<&glue_relocateAnchorPoint>},
    {"relocatePivotPoint", &EngineFunction<&glue_relocatePivotPoint>},
    {"rotation", &EngineFunction<&glue_rotation>},
    {"scale", &EngineFunction<&glue_scale>},
    {"setAlpha", &EngineFunction<&glue_setAlpha>},
    {"setAnchorPoint", &EngineFunction<&glue_setAnchorPoint>},
    {"setColor", &EngineFunction<&glue_setColor>},
    {"setFlipImageHorizontal", &EngineFunction<&glue_setFlipImageHorizontal>},
    {"setFlipImageVertical", &EngineFunction<&glue_setFlipImageVertical>},
    {"setFrame", &EngineFunction<&glue_setFrame>},
    {"setObsolete", &EngineFunction<&glue_setObsolete>},
    {"setPivotPoint", &EngineFunction<&glue_setPivotPoint>},
    {"setRotation", &EngineFunction<&glue_setRotation>},
    {"setScale", &EngineFunction<&glue_setScale>},
    {"setSkew", &EngineFunction<&glue_setSkew>},
    {"skew", &EngineFunction<&glue_skew>},
    {"top", &EngineFunction<&glue_top>},
    {"width", &EngineFunction<&glue_width>},
    {nullptr, nullptr},
};

}  // namespace

Sprite* Sprite::CheckSprite(lua_State* lua, int n) { return CheckCppObjectOf<Sprite>(lua, n); }

void Sprite::BindLua() {
    // The sprite class inherits from "kxr.GameNode" and uses "engine/Sprite.lua" and the name
    // "Sprite".
    SetupMetatableForObject("kxr.Sprite", this, "kxr.GameNode", "engine/Sprite.lua", "Sprite", kSpriteMethods);
    lua_State* lua = m_LuaObject.GetState();
    if (lua == nullptr) return;
    LuaStackGuard guard(m_LuaObject.GetLua());
    luaL_getmetatable(lua, "kxr.Sprite");
    if (!lua_istable(lua, -1)) return;
    lua_getfield(lua, -1, "getImage");
    // Checking for getImage first means the metatable functions are registered once, however many
    // sprites bind.
    const bool bound = !lua_isnil(lua, -1);
    lua_pop(lua, 1);
    // With a null name, luaL_register puts the functions into the table on top of the stack, which
    // is the metatable.
    if (!bound) luaL_register(lua, nullptr, kSpriteMetatableFunctions);
}

void Sprite::Setup(const LuaVar& desc) {
    GameNode::Setup(desc);
    // A description that is not a table gets only the GameNode part.
    if (!desc.IsTable()) return;
    GraphicsSettings::Setup(desc);
    const LuaVar image = desc.QueryVar("image");
    boost::shared_ptr<Image> boxed;
    void* pointer = nullptr;
    if (image.GetCppPointer(pointer)) {
        if (ReadBoxedObject(image, boxed)) SetImage(boxed);
    } else if (image.IsString()) {
        const std::string id = static_cast<std::string>(image);
        std::string section;
        // An id with a colon is looked up whole. A bare name needs a "section" key; without one,
        // no image is set.
        if (id.find(':') != std::string::npos) {
            SetImage(LookUpImage(id));
        } else if (desc.QueryVar("section").TryGet(section)) {
            SetImage(LookUpImage(id, section));
        }
    }
    int frame = 0;
    // This is read after the image so that the frame indexes the new image's frames. A "|"
    // separates alternative spellings of the key.
    if (desc.QueryKey("currentframe|currentFrame", frame)) SetFrame(frame);
    std::string text;
    if (desc.QueryKey("command", text)) SetCommand(text);
    bool autoSize = true;
    if (desc.QueryKey("autosize|autoSize", autoSize)) SetAutoSize(autoSize);
    if (desc.QueryKey("tooltip", text)) SetTooltip(LookUpString(text));
    // Width and height are applied after the image and frame.
    desc.QueryKey("width", this, &Sprite::SetWidth);
    desc.QueryKey("height", this, &Sprite::SetHeight);
    const LuaVar shape = desc.QueryVar("shape");
    // Copies over the existing Quad, so anything sharing m_Shape sees the new shape.
    if (shape.IsTable()) *m_Shape = Quad::Load(shape);
}

void Sprite::Save(LuaVar& desc) {
    GameNode::Save(desc);
    GraphicsSettings::Save(desc);
    // Only values different from their defaults are written: frame 0, an empty command, autosize
    // on and an empty tooltip are left out. This method itself writes no width, height or shape.
    if (m_Image) desc["image"] = m_Image.get();
    if (m_FrameIndex != 0) desc["currentFrame"] = m_FrameIndex;
    if (!m_Command.empty()) desc["command"] = m_Command.c_str();
    if (!m_AutoSize) desc["autoSize"] = false;
    if (m_Tooltip && !m_Tooltip->GetString().empty()) desc["tooltip"] = m_Tooltip->GetString().c_str();
}

// Forwards to the non-const Save so both overloads write the same keys.
void Sprite::Save(LuaVar& desc) const { const_cast<Sprite*>(this)->Save(desc); }

}  // namespace KX2
