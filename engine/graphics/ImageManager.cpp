/*
 * Tracks registered image data in two weak-pointer lists, managed and unmanaged, guarded by one
 * mutex. OnUpdate runs as a task and flushes unmanaged data whose last use is older than
 * kFlushDelay by the task manager's clock. Destructors of image data call RemoveImageData, which
 * matches on a stored raw pointer. LiveData turns a list into strong references; callers declare
 * the holding vector before the lock, so those references are dropped after unlocking.
 */
#include "engine/graphics/ImageManager.h"

#include "engine/framework/TaskManager.h"
#include "engine/graphics/ImageData.h"

namespace KX2 {

ImageManager::ImageManager(const boost::weak_ptr<TaskManager>& taskManager)
    : m_VectorAccessMutex(Mutex::Create("ImageManager::m_VectorAccessMutex")), m_TaskManager(taskManager) {}

// Flushes the unmanaged data while its lists still exist.
ImageManager::~ImageManager() { FlushUnmanagedImages(); }

KXVector<boost::shared_ptr<ImageData>> ImageManager::LiveData(const EntryList& list) {
    KXVector<boost::shared_ptr<ImageData>> live;
    for (const Entry& entry : list) {
        if (boost::shared_ptr<ImageData> data = entry.data.lock()) live.push_back(data);
    }
    return live;
}

void ImageManager::OnUpdate(int elapsedMs) {
    // The frame interval is ignored; age is measured on the task manager's clock.
    static_cast<void>(elapsedMs);
    const boost::shared_ptr<TaskManager> taskManager = m_TaskManager.lock();
    if (!taskManager) return;
    // For example, at time 10000 the threshold is 9500: data last used at 9400 is flushed, and
    // data last used at 9600 is kept.
    const int64_t threshold = taskManager->GetCurrentTime() - kFlushDelay;
    // Declared before the lock so that it is released after it.
    KXVector<boost::shared_ptr<ImageData>> live;
    MutexLock lock(m_VectorAccessMutex.get());
    live = LiveData(m_Unmanaged);
    for (const boost::shared_ptr<ImageData>& data : live) {
        if (!data->IsFlushed() && data->GetLastUseTime() < threshold) data->Flush();
    }
}

void ImageManager::AddImageData(const boost::weak_ptr<ImageData>& imageData, bool managed) {
    Entry entry;
    entry.data = imageData;
    // The identity is taken while the data is alive; an already expired pointer gives a null
    // identity.
    entry.identity = imageData.lock().get();
    MutexLock lock(m_VectorAccessMutex.get());
    (managed ? m_Managed : m_Unmanaged).push_back(entry);
}

void ImageManager::RemoveImageData(const ImageData* imageData) {
    MutexLock lock(m_VectorAccessMutex.get());
    for (EntryList* list : {&m_Managed, &m_Unmanaged}) {
        for (Entry* entry = list->begin(); entry != list->end(); ++entry) {
            if (entry->identity != imageData) continue;
            // Removes only the first matching entry, then stops.
            list->erase(entry, entry + 1);
            return;
        }
    }
}

void ImageManager::FlushUnmanagedImages() {
    // Declared before the lock, for the same reason as in OnUpdate.
    KXVector<boost::shared_ptr<ImageData>> live;
    MutexLock lock(m_VectorAccessMutex.get());
    live = LiveData(m_Unmanaged);
    for (const boost::shared_ptr<ImageData>& data : live) data->Flush();
}

void ImageManager::ReleaseAllImageData() {
    KXVector<boost::shared_ptr<ImageData>> live;
    {
        MutexLock lock(m_VectorAccessMutex.get());
        live = LiveData(m_Managed);
        for (const boost::shared_ptr<ImageData>& data : LiveData(m_Unmanaged)) live.push_back(data);
    }
    for (const boost::shared_ptr<ImageData>& data : live) data->ReleaseResources();
}

int64_t ImageManager::GetTime() const {
    const boost::shared_ptr<TaskManager> taskManager = m_TaskManager.lock();
    // Returns 0 without a task manager.
    return taskManager ? taskManager->GetCurrentTime() : 0;
}

int32_t ImageManager::GetManagedCount() const {
    MutexLock lock(m_VectorAccessMutex.get());
    // The list size is converted to int32.
    return m_Managed.size();
}

int32_t ImageManager::GetUnmanagedCount() const {
    MutexLock lock(m_VectorAccessMutex.get());
    return m_Unmanaged.size();
}

}  // namespace KX2
