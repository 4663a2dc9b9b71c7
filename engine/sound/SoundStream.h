#pragma once

#include <string>

#include "engine/core/BaseObject.h"
#include "engine/core/KXVector.h"

struct FSOUND_STREAM;

namespace KX2 {

// A piece of music: the file it would stream from, its sync points, and the
// fade state the sound manager's music slots keep in it. Nothing opens the
// stream itself.
class SoundStream : public BaseObject {
public:
    SoundStream();
    ~SoundStream() override;
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    // Reads the "SyncPoints" vector of the sync-points property file; false
    // when the file does not load.
    bool ParseSyncPoints();

    void SetFileName(const std::string& fileName) { m_FileName = fileName; }
    void SetVolume(float volume) { m_Volume = volume; }
    void SetPanning(float panning) { m_Panning = panning; }
    void SetSyncPointsFile(const std::string& fileName) { m_SyncPointsFile = fileName; }

    const std::string& GetFileName() const { return m_FileName; }
    float GetVolume() const { return m_Volume; }
    float GetPanning() const { return m_Panning; }
    float GetFadeVolume() const { return m_FadeVolume; }
    int GetChannel() const { return m_Channel; }
    const std::string& GetSyncPointsFile() const { return m_SyncPointsFile; }
    const KXVector<unsigned int>& GetSyncPoints() const { return m_SyncPoints; }

protected:
    // The music slots are the manager's: it fades, rewinds and closes them.
    friend class SoundManager;

    FSOUND_STREAM* m_Stream = nullptr;
    int m_Channel = 0;
    float m_Volume = 1.0f;
    float m_Panning = 0.0f;
    float m_FadeVolume = 1.0f;
    float m_FadeTarget = 1.0f;
    float m_FadeSpeed = 0.0f;
    int m_Time = 0;
    std::string m_FileName;
    std::string m_SyncPointsFile;
    KXVector<unsigned int> m_SyncPoints;
};

}  // namespace KX2
