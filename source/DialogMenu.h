#pragma once

#include "engine/framework/ClassFactories.h"
#include "engine/sprite/Dialog.h"

// The in-game menu's dialog, registered with the object factory by name;
// properties only, no Lua set-up.
class DialogMenu : public KX2::Dialog {
public:
    class _Factory;

    DialogMenu();
    ~DialogMenu() override;

    void Setup(const KX2::LuaVar& desc) override;

private:
    static int OnButton(KX2::BaseObject* target, KX2::BaseObject* sender);
};

class DialogMenu::_Factory : public KX2::NodeFactory<DialogMenu> {};
