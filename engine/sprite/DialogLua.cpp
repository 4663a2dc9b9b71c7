/*
 * Connects the dialog to Lua: it gives the dialog's Lua box the class "kxr.Dialog" on top of
 * "kxr.Sprite" with an addComponent method, configures a dialog from a Lua description table, and
 * writes its settings back into one. Setup builds components through the object factory and stores
 * the background name on the Lua object, where Show later reads it.
 */
#include <string>

#include "engine/core/ObjectFactory.h"
#include "engine/framework/Application.h"
#include "engine/script/LuaBoxing.h"
#include "engine/script/LuaEngineCall.h"
#include "engine/script/LuaIterator.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"
#include "engine/sprite/AbstractPainter.h"
#include "engine/sprite/Dialog.h"

namespace KX2 {

namespace {

// Both arguments must be boxed objects (tables); the component is added with its commands bound to
// the dialog.
int glue_addComponent(lua_State* lua) {
    if (!lua_istable(lua, 1)) luaL_typerror(lua, 1, "table");
    if (!lua_istable(lua, 2)) luaL_typerror(lua, 2, "table");
    Dialog* dialog = CheckCppObjectOf<Dialog>(lua, 1);
    dialog->AddComponent(CheckCppObject(lua, 2), true);
    return 1;
}

// The null pair ends the list, as luaL_Reg arrays require.
const luaL_Reg kDialogMethods[] = {
    {"addComponent", &EngineFunction<&glue_addComponent>},
    {nullptr, nullptr},
};

}  // namespace

void Dialog::BindDialogLua() {
    SetupMetatableForObject("kxr.Dialog", this, "kxr.Sprite", nullptr, "Dialog", kDialogMethods);
}

// A non-table description stops after the sprite setup; keys written "a|b" accept either spelling.
void Dialog::Setup(const LuaVar& desc) {
    Sprite::Setup(desc);
    if (!desc.IsTable()) return;
    iInputListener::Setup(desc);
    LinkComponents();
    const Application* application = Application::Instance();
    const boost::shared_ptr<ObjectFactory> factory =
        application != nullptr ? application->GetObjectFactory() : boost::shared_ptr<ObjectFactory>();
    const LuaVar components = desc.QueryVar("components");
    if (components.IsTable() && factory) {
        for (LuaIterator<LuaVar> entry = components.Begin(); entry != components.End(); ++entry) {
            const SmartPtr<GameNode> node = factory->CreateObject(entry.GetValue());
            if (node) AddComponent(node.get(), true);
        }
    }
    desc.QueryKey("autocenter|autoCenter", m_AutoCenter);
    // Goes through the setter so the size is re-applied when the flag changes.
    desc.QueryKey("autoenlarge|autoEnlarge", this, &Dialog::SetAutoEnlarge);
    desc.QueryKey("software", m_Software);
    const LuaVar cover = desc.QueryVar("covercolor|coverColor");
    // The cover colour may be a table or a number; any other type keeps the current colour.
    if (cover.IsTable() || cover.IsNumber()) {
        Color color;
        color.Load(cover);
        m_CoverColor = color;
    }
    // Stored as "__background" so Show can look the image up.
    m_LuaObject["__background"] = desc.QueryVar("background");
    const LuaVar painter = desc.QueryVar("painter");
    boost::shared_ptr<AbstractPainter> boxed;
    void* pointer = nullptr;
    // A boxed C++ object is used only when it reads back as a painter; a table is built as a
    // painter by the object factory.
    if (painter.GetCppPointer(pointer)) {
        if (ReadBoxedObject(painter, boxed)) SetPainter(boxed);
    } else if (painter.IsTable() && factory) {
        SetPainter(boost::dynamic_pointer_cast<AbstractPainter>(factory->CreateSharedObject(painter)));
    }
}

// Only values that differ from Reset's defaults are written.
void Dialog::Save(LuaVar& desc) {
    Sprite::Save(desc);
    iInputListener::Save(desc);
    if (m_AutoCenter) desc["autoCenter"] = true;
    if (!m_AutoEnlarge) desc["autoEnlarge"] = false;
    if (!m_Software) desc["software"] = false;
    if (m_CoverColor != Color(0.0f, 0.0f, 0.0f, 0.0f)) {
        LuaVar color = desc.CreateTable();
        m_CoverColor.Save(color);
        desc["coverColor"] = color;
    }
}

// Writes through a copy of the LuaVar handle by reusing the non-const Save.
void Dialog::Save(const LuaVar& desc) const {
    LuaVar table(desc);
    const_cast<Dialog*>(this)->Save(table);
}

}  // namespace KX2
