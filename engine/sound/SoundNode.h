#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "engine/framework/ClassFactories.h"
#include "engine/framework/GameNode.h"

namespace KX2 {

class Sound;

// One sound of a scene, shared by the users that play it: at most
// `maxusers` start it without waiting, a further user restarts it only once
// `minstartinterval` ms have passed since the last start, and it stops when
// its last user is done. Can pan by its parent's place on the screen. Draws
// nothing.
class SoundNode : public GameNode {
public:
    class _Factory;

    SoundNode();
    ~SoundNode() override;

    void SetProperties(PropertyNode* desc) override;
    void Setup(const LuaVar& desc) override;
    void Update(int elapsedMs) override;

    // The channel of the latest start (the previous one when this user did
    // not start it); -1 without audio.
    int Play(float volume, float pan, float pitch, bool loop);
    // True when this stopped the sound: the last user left, or forced.
    bool Stop(bool force);
    uint32_t GetLength() const;
    // x in -1 .. 1 is clamped to the node's pan bounds.
    void SetPanPosition(float x);

    const boost::shared_ptr<Sound>& GetSound() const { return m_Sound; }
    int GetChannel() const { return m_Channel; }
    int GetUserCount() const { return m_UserCount; }
    bool IsLooped() const { return m_IsLooped; }
    float GetPanning() const { return m_Panning; }

private:
    boost::shared_ptr<Sound> m_Sound;
    int m_Channel = -1;
    bool m_IsLooped = false;
    int m_UserCount = 0;
    float m_Volume = 1.0f;
    float m_Panning = 0.0f;
    float m_Pitch = 1.0f;
    bool m_UseScreenPosPanning = false;
    int m_PanMinX = -1;
    int m_PanMaxX = -1;
    float m_PanMinValue = -1.0f;
    float m_PanMaxValue = 1.0f;
    bool m_ForcedRestart = false;
    bool m_ForcedStop = false;
    int m_MaxUsers = 1;
    int m_RemainingTime = 0;
    unsigned int m_MinStartInterval = 200;
};

class SoundNode::_Factory : public NodeFactory<SoundNode> {};

}  // namespace KX2
