#pragma once

#include "engine/framework/ClassFactories.h"
#include "engine/sprite/Dialog.h"

// A question with a yes and a no, registered with the object factory by
// name; properties only, no Lua set-up.
class DialogYesNo : public KX2::Dialog {
public:
    class _Factory;

    DialogYesNo();
    ~DialogYesNo() override;

    void Setup(const KX2::LuaVar& desc) override;
};

class DialogYesNo::_Factory : public KX2::NodeFactory<DialogYesNo> {};
