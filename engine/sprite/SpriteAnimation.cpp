/*
 * Turns the Lua action tables of sprite animations into engine modifiers and provides the Lua
 * methods that feed them to the application's animation tree. AnimationAction reads the fields of
 * the table on top of the stack. Sprite::AddLuaAnimation checks a fixed series of keys, builds one
 * modifier for each key it recognises and hands it to the tree, and leaves the last one added in
 * its result; Label adds a "text" key after the sprite keys. A script calls beginAnimation, then
 * addSequentialAnimation once per step, and the tree's Lua parent is set to each step's last
 * modifier. beginSimultaneousAnimation and endSimultaneousAnimation pass straight through to the
 * matching tree calls.
 */
#include "engine/sprite/SpriteAnimation.h"

#include <atomic>
#include <string>

#include <boost/make_shared.hpp>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/framework/AnimTree.h"
#include "engine/framework/Application.h"
#include "engine/graphics/Color.h"
#include "engine/math/Polygon.h"
#include "engine/math/VertexMath.h"
#include "engine/modifier/ModifierAlpha.h"
#include "engine/modifier/ModifierAxes.h"
#include "engine/modifier/ModifierBlink.h"
#include "engine/modifier/ModifierDelay.h"
#include "engine/modifier/ModifierFrame.h"
#include "engine/modifier/ModifierLocation.h"
#include "engine/modifier/ModifierLocationPolygonicPath.h"
#include "engine/modifier/ModifierMethod.h"
#include "engine/modifier/ModifierRotation.h"
#include "engine/modifier/ModifierSound.h"
#include "engine/modifier/ModifierVisible.h"
#include "engine/script/LuaBoxing.h"
#include "engine/script/LuaIterator.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaVar.h"
#include "engine/script/ModifierLuaFunction.h"
#include "engine/sound/Sound.h"
#include "engine/sprite/AppLookups.h"
#include "engine/sprite/Label.h"
#include "engine/sprite/Sprite.h"

namespace KX2 {

namespace {

// Multiplying by pi/180 turns degrees into radians, so a rotation of 90 becomes about 1.5708.
const float kDegreesToRadians = 0.017453292f;

// Null-ended lists for AnimationAction::Option, which returns a name's position: "easeIn" gives 2,
// "backward" gives 1 and "pingpong" gives 1.
const char* const kStyleNames[] = {"linear", "easeInOut", "easeIn", "easeOut", nullptr};
const char* const kDirectionNames[] = {"forward", "backward", nullptr};
const char* const kFrameTypeNames[] = {"loop", "pingpong", nullptr};

// Only these two types have a text form through lua_tolstring; Lua turns a number into its string.
bool IsStringOrNumber(int type) { return type == LUA_TSTRING || type == LUA_TNUMBER; }

// Number fields of a table at that index: the name first, else the element.
bool ReadNamedOrIndexed(lua_State* lua, int table, const char* name, int index, double& out) {
    // The named field wins even when the indexed element also exists. When both are nil, out is
    // left untouched, so callers preset the defaults: for {0.5, fadeIn = 200}, "startAlpha" is
    // nil, so element 1 gives 0.5.
    lua_getfield(lua, table, name);
    if (lua_isnil(lua, -1)) {
        lua_pop(lua, 1);
        lua_rawgeti(lua, table, index);
    }
    const bool present = !lua_isnil(lua, -1);
    if (present) out = lua_tonumber(lua, -1);
    lua_pop(lua, 1);
    return present;
}

// A point of a path entry: "x" and "y", else elements 1 and 2; 0 when
// neither is a number.
float PointCoordinate(const LuaVar& entry, const char* name, int index) {
    // For {x = 3, 7, 9}, x is 3; "y" is not a number, so element 2 gives 9.
    LuaVar value = entry[name];
    if (!value.IsNumber()) value = entry[index];
    return value.IsNumber() ? static_cast<float>(static_cast<double>(value)) : 0.0f;
}

// The section before the first ":", the name after it.
void SplitSoundId(const std::string& id, std::string& section, std::string& name) {
    // Only the first colon splits: "sfx:click" gives section "sfx" and name "click", "a:b:c" gives
    // "a" and "b:c", and "click" gives an empty section.
    const size_t colon = id.find(':');
    if (colon == std::string::npos) {
        section.clear();
        name = id;
        return;
    }
    section = id.substr(0, colon);
    name = id.substr(colon + 1);
}

}  // namespace

int AnimationAction::Type(const char* key) const {
    // m_Table is an absolute index taken at construction, so this push and pop leave it valid and
    // the stack as it was.
    lua_getfield(m_Lua, m_Table, key);
    const int type = lua_type(m_Lua, -1);
    lua_pop(m_Lua, 1);
    return type;
}

double AnimationAction::Number(const char* key) const {
    lua_getfield(m_Lua, m_Table, key);
    const double value = lua_tonumber(m_Lua, -1);
    lua_pop(m_Lua, 1);
    return value;
}

bool AnimationAction::IsTrue(const char* key) const {
    lua_getfield(m_Lua, m_Table, key);
    // Lua truthiness: only nil and false read as false, so 0 and "" count as true.
    const bool value = lua_toboolean(m_Lua, -1) != 0;
    lua_pop(m_Lua, 1);
    return value;
}

std::string AnimationAction::Text(const char* key) const {
    lua_getfield(m_Lua, m_Table, key);
    std::string text;
    // lua_tolstring gives no text for other types, so these read as empty. The length-aware assign
    // keeps embedded zero bytes.
    if (IsStringOrNumber(lua_type(m_Lua, -1))) {
        size_t length = 0;
        const char* chars = lua_tolstring(m_Lua, -1, &length);
        text.assign(chars, length);
    }
    lua_pop(m_Lua, 1);
    return text;
}

int AnimationAction::Option(const char* key, const char* const* names, int defaultIndex) const {
    const int type = Type(key);
    if (type == LUA_TNIL) return defaultIndex;
    // A number is matched by its text, so style = 1 is not an option, and any other type is
    // reported by its type name; for example, a table gives "invalid option 'table'".
    const std::string text = IsStringOrNumber(type) ? Text(key) : std::string(lua_typename(m_Lua, type));
    for (int i = 0; names[i] != nullptr; ++i) {
        if (text == names[i]) return i;
    }
    // luaL_error does not return; the return statement only satisfies the int result type.
    return luaL_error(m_Lua, "invalid option '%s'", text.c_str());
}

void AnimationAction::Push(const char* key) const { lua_getfield(m_Lua, m_Table, key); }

LuaVar AnimationAction::Field(const char* key) const {
    // The push here and the pop inside CreateFromStack leave the stack balanced.
    Push(key);
    // Taking the reference pops the value.
    return LuaVar::CreateFromStack(LuaStackIndex(LuaState::WrapState(m_Lua)));
}

int32_t Sprite::GetSerialNumber() const { return m_SerialNumber; }

// m_SerialNumber's default initializer calls this. The atomic counter hands out 1, 2, 3 and so on,
// with no number given twice even when sprites are made on several threads at once.
int32_t Sprite::NextSerialNumber() {
    static std::atomic<int32_t> last{0};
    return ++last;
}

// Each key that makes a modifier hands it to the tree under the sprite (or
// the command's target); the result ends as the step's last modifier, under
// which the next step hangs.
void Sprite::AddLuaAnimation(ModifierPtr& result, const boost::shared_ptr<AnimTree>& tree, lua_State* aLua,
                             int duration) {
    // Cleared first, so an action with no recognised key, or a call with no tree, leaves result
    // empty; AddSequentialAnimation treats that as an invalid step.
    result.reset();
    if (!tree) return;
    // The action table must be on top of the stack now, because AnimationAction records the
    // current top as the table's index.
    const AnimationAction action(aLua);
    const SmartPtr<GameNode> self(this);
    // Empty modifiers are skipped. Each added one overwrites result, so result is the last one in
    // the key order below, whatever its length.
    auto add = [&](const ModifierPtr& modifier, const SmartPtr<GameNode>& client, int ms) {
        if (!modifier) return;
        result = tree->AddLuaModifier(modifier, client, ms);
    };

    // The style index goes straight to the move, fade, scale, skew, path and frame modifiers; the
    // curves made from it serve the timed rotations.
    const InterpolationKind style = action.Option("style", kStyleNames, 0);
    EasingPair curves;
    SetInterpolationCurves(curves, style);

    // A relative key makes the whole move relative: the absolute values go.
    {
        // The current position is the start value, so an absolute move that names only x keeps y.
        // For {y = 4, dx = 2}, dx sets x to 2 and y to 0, but doY stays set from "y", so the
        // relative move shifts x by 2 and y by 0.
        float x = GetX();
        float y = GetY();
        bool doX = false;
        bool doY = false;
        bool relative = false;
        if (action.Has("x")) {
            x = static_cast<float>(action.Number("x"));
            doX = true;
        }
        if (action.Has("y")) {
            y = static_cast<float>(action.Number("y"));
            doY = true;
        }
        if (action.Has("dx")) {
            x = static_cast<float>(action.Number("dx"));
            y = 0.0f;
            doX = true;
            relative = true;
        }
        if (action.Has("dy")) {
            if (!action.Has("dx")) x = 0.0f;
            y = static_cast<float>(action.Number("dy"));
            doY = true;
            relative = true;
        }
        if (doX || doY) {
            ModifierPtr move = MakeModifierLocationLine(this, x, y, duration, relative, style);
            // Only a ModifierLocation learns which axes to drive, so an axis the action does not
            // name is left alone.
            if (auto* location = dynamic_cast<ModifierLocation*>(move.get())) {
                location->SetDoX(doX);
                location->SetDoY(doY);
            }
            add(move, self, duration);
        }
    }

    if (action.Has("alpha")) {
        ModifierPtr fade = MakeModifierAlphaTo(this, static_cast<float>(action.Number("alpha")), duration);
        // The style is applied only when the fade is a ModifierFraction.
        if (auto* fraction = dynamic_cast<ModifierFraction*>(fade.get())) fraction->SetInterpolationKind(style);
        add(fade, self, duration);
    }

    if (action.Type("color") == LUA_TTABLE) {
        // Channels that are missing or not numeric keep the value of a newly made Color, not the
        // sprite's current colour. lua_isnumber also accepts numeric strings.
        Color color;
        action.Push("color");
        const int table = lua_gettop(aLua);
        static const char* const kChannels[] = {"alpha", "red", "green", "blue"};
        float* const channels[] = {&color.a, &color.r, &color.g, &color.b};
        for (int i = 0; i < 4; ++i) {
            lua_getfield(aLua, table, kChannels[i]);
            if (lua_isnumber(aLua, -1)) *channels[i] = static_cast<float>(lua_tonumber(aLua, -1));
            lua_pop(aLua, 1);
        }
        // Pops the colour table, so the stack is back to the action on top.
        lua_pop(aLua, 1);
        color.SetChanged();
        add(MakeModifierMethodParam<GraphicsSettings, unsigned int>(this, color.GetARGB()), self, duration);
    }

    if (action.Has("rotation")) {
        if (action.Type("rotation") == LUA_TNUMBER) {
            // A number is an absolute angle in degrees. With duration 0 it is set at once;
            // otherwise it turns over time along the style's curves.
            const float angle = static_cast<float>(action.Number("rotation")) * kDegreesToRadians;
            if (duration == 0) {
                add(MakeModifierMethodParam<GraphicsSettings, float>(this, angle), self, duration);
            } else {
                add(MakeModifierRotationTo(this, angle, duration, false, curves), self, duration);
            }
        } else {
            // Any value that is not a number starts a continuous spin; only the exact text
            // "clockwise" makes it clockwise.
            const bool clockwise = action.Text("rotation") == "clockwise";
            add(MakeModifierRotationContinuous(this, duration, clockwise, 0.0f, EasingPair()), self, duration);
        }
    }

    if (action.Has("drotation")) {
        const float angle = static_cast<float>(action.Number("drotation")) * kDegreesToRadians;
        if (duration == 0) {
            // The instant case adds to the rotation read now, while the step is being built, not
            // when it plays; the timed case passes the delta with the relative flag set.
            add(MakeModifierMethodParam<GraphicsSettings, float>(this, GetRotation() + angle), self, duration);
        } else {
            add(MakeModifierRotationTo(this, angle, duration, true, curves), self, duration);
        }
    }

    // Scale and skew: a later key of an axis overrides an earlier one.
    auto axes = [&](const char* both, const char* const* xKeys, const char* const* yKeys, float x, float y,
                    ModifierPtr (*make)(GraphicsSettings*, float, float, int, InterpolationKind)) {
        // x and y start as the current values passed in, so an axis that is not named keeps its
        // value. The shared key is read first, then the lowercase key, then the camel-case one:
        // {scale = 2, scaleY = 3} gives 2 and 3, and {scalex = 1, scaleX = 4} gives x = 4.
        bool doX = false;
        bool doY = false;
        if (action.Has(both)) {
            x = y = static_cast<float>(action.Number(both));
            doX = doY = true;
        }
        for (int i = 0; i < 2; ++i) {
            if (action.Has(xKeys[i])) {
                x = static_cast<float>(action.Number(xKeys[i]));
                doX = true;
            }
        }
        for (int i = 0; i < 2; ++i) {
            if (action.Has(yKeys[i])) {
                y = static_cast<float>(action.Number(yKeys[i]));
                doY = true;
            }
        }
        if (!doX && !doY) return;
        ModifierPtr modifier = make(this, x, y, duration, style);
        if (auto* pair = dynamic_cast<ModifierAxes*>(modifier.get())) {
            pair->SetDoX(doX);
            pair->SetDoY(doY);
        }
        add(modifier, self, duration);
    };
    static const char* const kScaleX[] = {"scalex", "scaleX"};
    static const char* const kScaleY[] = {"scaley", "scaleY"};
    static const char* const kSkewX[] = {"skewx", "skewX"};
    static const char* const kSkewY[] = {"skewy", "skewY"};
    // The current scale and skew are read here, when the step is built.
    axes("scale", kScaleX, kScaleY, GetScaleX(), GetScaleY(), &MakeModifierScale);
    axes("skew", kSkewX, kSkewY, GetSkewX(), GetSkewY(), &MakeModifierSkew);

    // Only a number sets a single frame; for example, frame = 3 calls SetFrame(3) when the step
    // runs.
    if (action.Type("frame") == LUA_TNUMBER) {
        add(MakeModifierMethodParam<Sprite, int32_t>(this, &Sprite::SetFrame, action.Integer("frame")), self,
            duration);
    }

    // The lowercase key is used when present; otherwise the camel-case key is used.
    const char* const startKey = action.Has("startframe") ? "startframe" : "startFrame";
    if (action.Has(startKey)) {
        const int start = action.Integer(startKey);
        // Defaults: up to the last frame of the current image (0 without one, since the count is
        // then 1), 40 ms per frame, one pass. For {startFrame = 2} on a 10-frame image, frames 2
        // to 9 show for 40 ms each. The later camel-case key overrides the lowercase one.
        int end = GetFrameCount() - 1;
        int frameTime = 40;
        int loops = 1;
        for (const char* key : {"endframe", "endFrame"}) {
            if (action.Has(key)) end = action.Integer(key);
        }
        for (const char* key : {"frametime", "frameTime"}) {
            if (action.Has(key)) frameTime = action.Integer(key);
        }
        if (action.Type("loops") == LUA_TNUMBER) {
            loops = action.Integer("loops");
        } else if (action.Text("loops") == "forever" || action.Text("loops") == "infinite") {
            // Any other text for loops keeps the default of 1.
            loops = -1;
        }
        // An unknown direction or type raises the Lua error "invalid option".
        const int direction = action.Option("direction", kDirectionNames, 0);
        const int type = action.Option("type", kFrameTypeNames, 0);
        add(MakeModifierFrameRange(this, frameTime, start, end, loops, direction, type), self, duration);
    }

    if (action.Has("path")) {
        auto polygon = boost::make_shared<PolygonF>();
        const LuaVar path = action.Field("path");
        for (LuaIterator<LuaVar> it = path.Begin(); it != path.End(); ++it) {
            KX2_ASSERT(it.GetValue().IsTable(), "");
            // Entries that are not tables are skipped and add no point.
            if (!it.GetValue().IsTable()) continue;
            const LuaVar entry = it.GetValue();
            VertexPoint point;
            point.x = PointCoordinate(entry, "x", 1);
            point.y = PointCoordinate(entry, "y", 2);
            polygon->EditPoints().push_back(point);
        }
        const bool closed = action.IsTrue("closed");
        polygon->SetClosed(closed);
        const int count = static_cast<int>(polygon->GetPoints().size());
        // An absent start reads as 0. The default end is the last point index of an open path, or
        // one past it when the path is closed: with 4 points, that is 3 open and 4 closed.
        const int start = action.Has("pathstart") ? action.Integer("pathstart") : action.Integer("pathStart");
        int end = closed ? count : count - 1;
        if (action.Has("pathend")) {
            end = action.Integer("pathend");
        } else if (action.Has("pathEnd")) {
            end = action.Integer("pathEnd");
        }
        const int smooth = action.Has("smooth") ? action.Integer("smooth") : 10;
        // Smoothing needs at least two points and a positive level (10 by default); the smoothed
        // polygon then replaces the raw one.
        if (smooth > 0 && count >= 2) {
            auto smoothed = boost::make_shared<PolygonF>();
            Math::SmoothenPolygon(*polygon, *smoothed, start, end, smooth, action.IsTrue("sharp"));
            smoothed->SetClosed(closed);
            polygon = smoothed;
        }
        const int pathLoops = action.Has("pathLoops") ? action.Integer("pathLoops") : 1;
        ModifierPtr walk = MakeModifierLocationPolygonicPath(this, polygon, duration, pathLoops, style);
        // The modifier gets the time of one pass and the tree gets the total: duration 500 with
        // pathLoops 3 gives the tree 1500. Zero or negative loop counts leave duration as it is.
        if (pathLoops > 0) duration *= pathLoops;
        add(walk, self, duration);
    }

    if (action.Type("blink") == LUA_TTABLE) {
        action.Push("blink");
        const int table = lua_gettop(aLua);
        // Defaults in the order of kNames; each value can be named or given by its position, 1 to
        // 7.
        double values[] = {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, -1.0};
        static const char* const kNames[] = {"startAlpha", "endAlpha", "fadeIn", "fadeOut",
                                             "fadedIn",    "fadedOut", "loops"};
        for (int i = 0; i < 7; ++i) ReadNamedOrIndexed(aLua, table, kNames[i], i + 1, values[i]);
        lua_pop(aLua, 1);
        const int fadeIn = AnimationAction::ToInteger(values[2]);
        const int fadeOut = AnimationAction::ToInteger(values[3]);
        // Faded in holds at the end alpha, faded out back at the start.
        const int holdEnd = AnimationAction::ToInteger(values[4]);
        const int holdBegin = AnimationAction::ToInteger(values[5]);
        const int loops = AnimationAction::ToInteger(values[6]);
        // A positive loop count replaces the step's time with whole cycles: fadeIn 100, fadeOut
        // 100, fadedIn 50, fadedOut 50 and loops 3 give 900. The default of -1 keeps the given
        // duration.
        if (loops > 0) duration = loops * (fadeIn + fadeOut + holdEnd + holdBegin);
        add(MakeModifierBlink(this, static_cast<float>(values[0]), static_cast<float>(values[1]), fadeIn, fadeOut,
                              holdEnd, holdBegin, loops),
            self, duration);
    }

    if (action.Has("obsolete")) {
        const LuaVar obsolete = action.Field("obsolete");
        // A modifier is made only when the field's value converts to true.
        if (static_cast<bool>(obsolete)) add(MakeModifierObsolete(this), self, duration);
    }

    if (action.Has("visible")) {
        // Booleans map directly, the texts "flip" and "invert" toggle visibility, and any other
        // value shows the sprite.
        int visible = ModifierVisible::kTrue;
        const int type = action.Type("visible");
        if (type == LUA_TBOOLEAN) {
            visible = action.IsTrue("visible") ? ModifierVisible::kTrue : ModifierVisible::kFalse;
        } else if (IsStringOrNumber(type) && (action.Text("visible") == "flip" || action.Text("visible") == "invert")) {
            visible = ModifierVisible::kFlip;
        }
        add(MakeModifierVisible(this, visible), self, duration);
    }

    // "play" wins when both keys are present, and only a string value is used.
    const char* const playKey = action.Has("play") ? "play" : "sound";
    if (action.Type(playKey) == LUA_TSTRING) {
        std::string section;
        std::string name;
        SplitSoundId(action.Text(playKey), section, name);
        const int mode = action.IsTrue("loop") ? ModifierSound::kLooped : ModifierSound::kOnce;
        add(MakeModifierSound(section, name, mode), self, duration);
    }

    const char* const waitKey = action.Has("playandwait") ? "playandwait" : "playAndWait";
    if (action.Type(waitKey) == LUA_TSTRING) {
        std::string section;
        std::string name;
        SplitSoundId(action.Text(waitKey), section, name);
        // Unlike "play", the tree is given the sound's own length as the step's time instead of
        // the action's duration.
        const int mode = action.IsTrue("loop") ? ModifierSound::kLoopedUntilStopped : ModifierSound::kOnceAndWait;
        const boost::shared_ptr<Sound> theSound = LookUpSound(name, section);
        KX2_ASSERT(theSound != 0, "");
        // A missing sound has no length to wait for: nothing is made.
        if (theSound) {
            add(ModifierPtr(new ModifierSound(theSound, mode)), self, static_cast<int>(theSound->GetLength()));
        }
    }

    if (action.Has("newChild")) {
        action.Push("newChild");
        KX2_ASSERT((lua_type(aLua, (-1)) == 5), "");
        // The type is noted before Field is called, because Field takes the value even when it is
        // not a table.
        const bool isTable = lua_istable(aLua, -1);
        lua_pop(aLua, 1);
        const LuaVar description = action.Field("newChild");
        // Nothing could be made of anything else: reported, and passed over.
        if (isTable) add(MakeModifierLuaNewChild(self, description), self, duration);
    }

    if (action.Has("call")) {
        action.Push("call");
        KX2_ASSERT((lua_type(aLua, (-1)) == 6), "");
        const bool isFunction = lua_isfunction(aLua, -1);
        lua_pop(aLua, 1);
        const LuaVar function = action.Field("call");
        if (isFunction) add(MakeModifierLuaFunction(function), self, duration);
    }

    // A "target" that is not a sprite raises a Lua error in CheckSprite. The target only changes
    // where the command goes and which node the command modifier is added under.
    SmartPtr<GameNode> target = self;
    if (action.Has("target")) {
        action.Push("target");
        target = SmartPtr<GameNode>(CheckSprite(aLua, lua_gettop(aLua)));
        lua_pop(aLua, 1);
    }
    if (action.Type("command") == LUA_TSTRING) {
        // A number that names the sender, never its address: that would not
        // fit an int on a 64-bit machine.
        add(MakeModifierLuaSendCommand(target, action.Text("command"), GetSerialNumber()), target, duration);
    }

    if (action.Has("delay")) {
        // A function delays through Lua; otherwise the number is in ms, and anything below 1,
        // including a value that is not a number and reads as 0, gives a delay of 0. Since this
        // key is handled last, the delay becomes the result whenever it is present.
        if (action.Type("delay") == LUA_TFUNCTION) {
            const LuaVar function = action.Field("delay");
            add(MakeModifierLuaFunctionDelay(function), self, duration);
        } else {
            const int ms = action.Integer("delay");
            add(MakeModifierDelay(ms < 1 ? 0 : ms), self, duration);
        }
    }
}

void Label::AddLuaAnimation(ModifierPtr& result, const boost::shared_ptr<AnimTree>& tree, lua_State* lua,
                            int duration) {
    // The sprite keys go first, so a "text" modifier is added after them and becomes the step's
    // result; a number is set as its text.
    Sprite::AddLuaAnimation(result, tree, lua, duration);
    const AnimationAction action(lua);
    if (!tree || !IsStringOrNumber(action.Type("text"))) return;
    ModifierPtr modifier = MakeModifierMethodParamRef<Label, std::string>(this, &Label::SetText, action.Text("text"));
    result = tree->AddLuaModifier(modifier, SmartPtr<GameNode>(this), duration);
}

namespace SpriteAnimationLua {

namespace {

boost::shared_ptr<AnimTree> ApplicationTree() {
    Application* application = Application::Instance();
    // Without an application the tree is empty; callers check it, and AddLuaAnimation builds
    // nothing from an empty tree.
    return application != nullptr ? application->GetAnimTree() : boost::shared_ptr<AnimTree>();
}

void CheckOnlyTheObject(lua_State* lua) {
    // Only the object itself may be passed; the error points at the first extra argument.
    if (lua_gettop(lua) != 1) luaL_argerror(lua, 2, "wrong number of arguments");
}

}  // namespace

int BeginAnimation(lua_State* lua) {
    CheckCppObject(lua, 1);
    const int top = lua_gettop(lua);
    if (top < 1 || top > 2) luaL_argerror(lua, 3, "wrong number of arguments");
    std::string name = "Lua animations";
    // The optional second argument names the animation; a value other than a string or number
    // keeps "Lua animations".
    if (top == 2 && IsStringOrNumber(lua_type(lua, 2))) name = lua_tostring(lua, 2);
    if (boost::shared_ptr<AnimTree> tree = ApplicationTree()) tree->BeginLuaAnimation(Animate::Animation(), name);
    return 0;
}

int AddSequentialAnimation(lua_State* lua) {
    // Arguments: the sprite, the step's index and, as the stack top, the action table that
    // AnimationAction reads.
    if (lua_gettop(lua) != 3) luaL_argerror(lua, 1, "wrong number of arguments");
    Sprite* sprite = Sprite::CheckSprite(lua, 1);
    if (lua_isnil(lua, 3)) {
        KX2_LOG(LOG_ERROR, "%s\n", "nil action passed to animate()");
        KX2_ERROR("nil action passed to animate()");
        return 0;
    }
    const AnimationAction action(lua);
    // A "sprite" field animates that sprite instead of the one the method was called on.
    if (action.Has("sprite")) {
        action.Push("sprite");
        sprite = Sprite::CheckSprite(lua, lua_gettop(lua));
        lua_pop(lua, 1);
    }
    // An absent duration reads as 0.
    const int duration = action.Integer("duration");
    const boost::shared_ptr<AnimTree> tree = ApplicationTree();
    ModifierPtr theMod;
    sprite->AddLuaAnimation(theMod, tree, lua, duration);
    if (theMod) {
        tree->SetLuaParent(theMod);
    } else if (!IsStringOrNumber(action.Type("resize"))) {
        const int step = AnimationAction::ToInteger(lua_tonumber(lua, 2));
        KX2_ASSERT(theMod != NULL, "Animation sequence " + std::to_string(step) +
                                       " may be invalid or have only nil values" +
                                       LuaState::BuildTraceback(lua, std::string()));
    }
    // Drops anything left above the action, which is then returned as the method's single result.
    lua_settop(lua, 3);
    return 1;
}

int BeginSimultaneousAnimation(lua_State* lua) {
    CheckCppObject(lua, 1);
    CheckOnlyTheObject(lua);
    if (boost::shared_ptr<AnimTree> tree = ApplicationTree()) tree->BeginSimultaneousLuaAnimation();
    return 0;
}

int EndSimultaneousAnimation(lua_State* lua) {
    GameNode* node = CheckCppObject(lua, 1);
    CheckOnlyTheObject(lua);
    if (boost::shared_ptr<AnimTree> tree = ApplicationTree()) {
        // The node the method was called on is passed to the tree when the group ends.
        tree->EndSimultaneousLuaAnimation(SmartPtr<GameNode>(node));
    }
    return 0;
}

}  // namespace SpriteAnimationLua

}  // namespace KX2
