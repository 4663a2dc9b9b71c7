#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace KX2 {

// The engine's lock: named, recursive and local to the process.
class Mutex {
public:
    // A new lock owned by the caller.
    static std::unique_ptr<Mutex> Create(const std::string& name);

    virtual ~Mutex() = default;
    virtual bool Unlock() = 0;
    virtual bool Lock() = 0;
};

class MutexWin32 : public Mutex {
public:
    explicit MutexWin32(const std::string& name);
    ~MutexWin32() override;
    MutexWin32(const MutexWin32&) = delete;
    MutexWin32& operator=(const MutexWin32&) = delete;

    bool Unlock() override;
    bool Lock() override;

    // Only meaningful to the thread that holds the lock.
    int32_t GetLockCount() const { return m_LockCount; }
    const std::string& GetName() const { return m_Name; }

private:
    bool IsHeldHere() const { return m_Owner.load() == std::this_thread::get_id(); }

    std::recursive_mutex m_Section;
    int32_t m_LockCount = 0;  // changed only while m_Section is held
    std::atomic<std::thread::id> m_Owner{};
    std::string m_Name;
};

// Holds a lock for the life of a scope.
class MutexLock {
public:
    explicit MutexLock(Mutex* mutex);
    ~MutexLock();
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex* m_Mutex;
};

}  // namespace KX2
