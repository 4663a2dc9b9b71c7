#pragma once

namespace KX2 {

class TaskManager;

// One piece of per-frame work, run by the task manager in the order added.
class iTask {
public:
    virtual ~iTask() = default;
    virtual void OnStart() {}
    virtual void OnUpdate(int elapsedMs) { static_cast<void>(elapsedMs); }
    virtual void OnRemove() {}
    virtual void SetActive(bool active) { m_Active = active; }

    bool IsActive() const { return m_Active; }
    bool IsRegistered() const { return m_Registered; }
    bool IsStarted() const { return m_Started; }
    // Takes the task out of the list at its next turn instead of running it.
    void RequestRemove() { m_RemoveRequested = true; }

protected:
    bool m_Active = true;
    bool m_RemoveRequested = false;
    bool m_Registered = false;
    bool m_Started = false;

    friend class TaskManager;
};

}  // namespace KX2
