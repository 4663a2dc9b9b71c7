#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/BaseObject.h"

namespace KX2 {

// A piece of music played from its file, with the sync points scripts wait for.
class SoundStream : public BaseObject {
public:
    SoundStream();
    ~SoundStream() override;
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    // Reads the "SyncPoints" vector of the sync-points property file; false on failure.
    bool ParseSyncPoints();

    void SetFileName(const std::string& fileName) { m_FileName = fileName; }
    void SetVolume(float volume) { m_Volume = volume; }
    void SetPanning(float panning) { m_Panning = panning; }
    void SetSyncPointsFileName(const std::string& fileName) { m_SyncPointsFileName = fileName; }

    const std::string& GetFileName() const { return m_FileName; }
    float GetVolume() const { return m_Volume; }
    float GetPanning() const { return m_Panning; }
    const std::string& GetSyncPointsFileName() const { return m_SyncPointsFileName; }
    const std::vector<int32_t>& GetSyncPoints() const { return m_SyncPoints; }

private:
    std::string m_FileName;
    float m_Volume = 1.0f;
    float m_Panning = 0.0f;
    std::string m_SyncPointsFileName;
    std::vector<int32_t> m_SyncPoints;
};

}  // namespace KX2
