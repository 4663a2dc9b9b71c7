#include "source/DialogMenu.h"

#include "engine/core/Assert.h"
#include "engine/sprite/AppLookups.h"

// The buttons are bound before any component exists, so both bindings
// report and bind nothing; the menu keeps that behaviour.
DialogMenu::DialogMenu() : Dialog(KX2::LookUpSceneManager()) {
    BindComponent(GetChild("BUTTON_STOP", true), this, &DialogMenu::OnButton);
    BindComponent(GetChild("BUTTON_RESUME", true), this, &DialogMenu::OnButton);
}

DialogMenu::~DialogMenu() = default;

void DialogMenu::Setup(const KX2::LuaVar&) { KX2_ERROR("TODO: Setup via Lua"); }

int DialogMenu::OnButton(KX2::BaseObject*, KX2::BaseObject*) { return 0; }
