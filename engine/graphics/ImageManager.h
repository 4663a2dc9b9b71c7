#pragma once

#include <cstdint>
#include <memory>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/core/KXVector.h"
#include "engine/core/Mutex.h"
#include "engine/framework/iTask.h"

namespace KX2 {

class ImageData;
class TaskManager;

// Keeps weak lists of the image data a renderer registers and, once a frame,
// gives up the video memory of unmanaged data (render targets, back-buffer
// copies) that has not been a texture for more than 500 ms. Data is made on
// the game thread and the resource loader thread, so the lists are locked.
class ImageManager : public iTask {
public:
    static constexpr int64_t kFlushDelay = 500;

    explicit ImageManager(const boost::weak_ptr<TaskManager>& taskManager);
    // Flushes the unmanaged data first.
    ~ImageManager() override;
    ImageManager(const ImageManager&) = delete;
    ImageManager& operator=(const ImageManager&) = delete;

    void OnUpdate(int elapsedMs) override;

    void AddImageData(const boost::weak_ptr<ImageData>& imageData, bool managed);
    // Removes the one entry made from this data; called by its destructor,
    // when a weak reference no longer reaches it.
    void RemoveImageData(const ImageData* imageData);
    void FlushUnmanagedImages();
    // For application clean-up, after the loader thread has stopped.
    void ReleaseAllImageData();
    // The task manager's time in ms; 0 once it is gone.
    int64_t GetTime() const;

    int32_t GetManagedCount() const;
    int32_t GetUnmanagedCount() const;

private:
    struct Entry {
        boost::weak_ptr<ImageData> data;
        // Recognises the entry while its data is being destroyed.
        const ImageData* identity = nullptr;
    };
    typedef KXVector<Entry> EntryList;

    // Strong references to the live data of a list. The caller drops them
    // after leaving the lock: the last one may destroy data, whose
    // destructor changes the lists.
    static KXVector<boost::shared_ptr<ImageData>> LiveData(const EntryList& list);

    std::unique_ptr<Mutex> m_VectorAccessMutex;
    EntryList m_Managed;
    EntryList m_Unmanaged;
    boost::weak_ptr<TaskManager> m_TaskManager;
};

}  // namespace KX2
