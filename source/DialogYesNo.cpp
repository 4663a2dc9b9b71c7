/*
 * Builds the yes/no dialog on the looked-up scene manager; its Lua set-up only reports an error.
 */
#include "source/DialogYesNo.h"

#include "engine/core/Assert.h"
#include "engine/sprite/AppLookups.h"

DialogYesNo::DialogYesNo() : Dialog(KX2::LookUpSceneManager()) {}

DialogYesNo::~DialogYesNo() = default;

void DialogYesNo::Setup(const KX2::LuaVar&) { KX2_ERROR("TODO: Setup via Lua"); }
