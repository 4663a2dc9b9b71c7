#pragma once

#include <string>

#include "engine/core/WeakPtr.h"
#include "engine/framework/ClassFactories.h"
#include "engine/modifier/Modifier.h"

namespace KX2 {

class LuaVar;
class PropertyNode;
class Sprite;

// Steps a sprite's image frames, forward or backward, looping or turning at
// the ends, a number of runs or without end.
class ModifierFrame : public Modifier {
public:
    enum eDirection { kForward = 0, kBackward = 1 };
    enum eType { kLoop = 0, kPingPong = 1 };
    // "forward", "backward", ended by a null entry.
    static const char* const s_DirectionNames[];

    // Made by the object factory as "ModifierFrame".
    class _Factory;

    ModifierFrame() = default;
    ~ModifierFrame() override;

    void Update(int elapsedMs) override;
    void SetClient(const SmartPtr<GameNode>& client) override;
    void ClearClient() override;
    // Shows the end frame.
    void EndModifier() override;
    void OnRemoveObject(BaseObject* object) override;
    std::string ToString() const override;
    virtual void SetProperties(const PropertyNode* node);
    virtual void Setup(const LuaVar& desc);

    void SetSprite(Sprite* sprite);
    SmartPtr<Sprite> GetSprite() const { return m_Sprite.Lock(); }
    int GetLoopCount() const { return m_LoopCount; }
    int GetFrameTime() const { return m_FrameTime; }
    int GetStartFrame() const { return m_StartFrame; }
    int GetEndFrame() const { return m_EndFrame; }
    int GetDirection() const { return m_Direction; }
    void SetDirection(int direction) { m_Direction = direction; }
    int GetType() const { return m_Type; }

private:
    friend ModifierPtr MakeModifierFrame(Sprite* sprite, int frameTimeMs);
    friend ModifierPtr MakeModifierFrameRange(Sprite* sprite, int frameTimeMs, int startFrame, int endFrame,
                                              int loops, int direction, int type);

    void CheckLoopCount() const;
    void CheckFrameTime() const;
    // The image's last frame index; 0 without an image.
    static int LastFrameOf(const Sprite& sprite);

    WeakPtr<Sprite> m_Sprite;
    int m_LoopCount = -1;
    int m_FrameTime = 100;
    int m_StartFrame = -1;
    int m_EndFrame = -1;
    int m_Elapsed = 0;
    int m_Direction = kForward;
    int m_Type = kLoop;
    bool m_FirstUpdate = true;
};

class ModifierFrame::_Factory : public SharedObjectFactory<ModifierFrame> {};

// All frames, forward, looping without end.
ModifierPtr MakeModifierFrame(Sprite* sprite, int frameTimeMs);
// Frames startFrame to endFrame (-1: first, last); loops -1 runs without end.
ModifierPtr MakeModifierFrameRange(Sprite* sprite, int frameTimeMs, int startFrame, int endFrame, int loops,
                                   int direction, int type);

}  // namespace KX2
