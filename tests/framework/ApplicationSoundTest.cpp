/*
 * Plays the bundled chime through a script and checks the samples written by SDL's disk audio
 * driver against the decoded WAV. The fixture's TearDown undoes the audio options and environment
 * that the test sets. The test copies the bundled data, points the driver at a raw output file,
 * loads a manifest with the sound and resource managers, and decodes the chime itself. It then
 * polls the output until two loops have been written and compares every frame, for both stereo
 * channels.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/ObjectFactory.h"
#include "engine/graphics/Renderer.h"
#include "engine/io/ResourceManager.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaVar.h"
#include "engine/sound/SoundManager.h"
#include "platform/fmod3/FMOD3.h"
#include "platform/fmod3/FMOD3Layer.h"
#include "platform/fmod3/SoundDecoder.h"
#include "tests/framework/ApplicationFixture.h"
#include "tests/support/Wait.h"

namespace {

class ApplicationSound : public KX2Test::ApplicationFixture<KX2Test::FolderApplication> {
protected:
    // The driver variables are removed again, so later tests do not open the disk driver.
    void TearDown() override {
        m_App->Cleanup();
        FMOD3Layer::SetOptions({});
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        KX2Test::ApplicationFixture<KX2Test::FolderApplication>::TearDown();
    }

    // Reads a whole file as bytes. A file that cannot be opened gives an empty vector.
    static std::vector<uint8_t> ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// The bundled chime, played by a script through the bundled resource list
// on SDL's "disk" driver, comes out of the device sample for sample.
TEST_F(ApplicationSound, ABundledSoundPlaysThroughTheAudioDevice) {
    const std::string bundled = std::string(KX2_SOURCE_DIR) + "/data/";
    std::filesystem::copy(bundled + "engine", m_Data + "/engine", std::filesystem::copy_options::recursive);
    std::filesystem::copy(bundled + "sounds", m_Data + "/sounds");
    std::filesystem::copy_file(bundled + "properties/resources.xml", m_Data + "/properties/resources.xml");
    const std::string output = m_Home.Path() + "/device.raw";
    // The variables are set before the manifest loads, because the sound manager opens the device
    // while its command runs.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    WriteManifest("<C name=\"application\" gameid=\"ApplicationSoundTest\"/><C name=\"lua\"/>"
                  "<C name=\"settingsmanager\"/><C name=\"soundmanager\"/>"
                  "<C name=\"resourcemanager\"><Vector id=\"files\"><File file=\"properties/resources.xml\"/>"
                  "</Vector></C>");
    // The object factory has to exist before the renderer resource factories are registered into
    // it.
    m_App->CreateObjectFactory();
    // The list's pictures and fonts are described, never loaded: no renderer.
    KX2::RegisterRendererResourceFactories(*m_App->GetObjectFactory(), boost::shared_ptr<KX2::Renderer>());
    // DetermineWorkingDirectory moves into the data folder, so the manifest and sounds paths
    // resolve there.
    ASSERT_TRUE(m_App->DetermineWorkingDirectory());
    ASSERT_TRUE(m_App->LoadManifest());
    ASSERT_TRUE(KX2::SoundManager::s_IsAudioAvailable) << "the disk driver did not start";

    const std::vector<uint8_t> file = ReadBytes(bundled + "sounds/chime.wav");
    FMOD3Layer::PcmSound chime;
    std::string why;
    ASSERT_EQ(FMOD3Layer::DecodeWav(file.data(), file.size(), chime, why), FMOD_ERR_NONE) << why;
    ASSERT_EQ(chime.channels, 1);
    // Each mono chime sample maps to one stereo frame only if the chime and the device use the
    // same rate.
    ASSERT_EQ(chime.frequency, 44100) << "bundled sounds are made at the output rate";
    // The chime starts from silence: its first sound lines up with the device's.
    size_t lead = 0;
    while (lead < chime.samples.size() && chime.samples[lead] == 0) ++lead;
    // The number of mono frames in two loops. For example, a chime of 1000 samples gives 2000
    // frames to compare.
    const size_t frames = 2 * chime.samples.size();

    // The device's samples, and where the chime starts in them (-1 not yet).
    std::vector<int16_t> written;
    long start = -1;
    // Rereads the whole output file on each call, turning bytes into 16-bit samples and dropping
    // any odd trailing byte.
    const auto readDevice = [&] {
        const std::vector<uint8_t> raw = ReadBytes(output);
        written.assign(raw.size() / 2, 0);
        if (!written.empty()) std::memcpy(written.data(), raw.data(), written.size() * 2);
        size_t first = 0;
        while (first < written.size() && written[first] == 0) ++first;
        // Rounds down to an even index, so start falls on a left-channel sample of the interleaved
        // stereo data.
        first -= first % 2;
        // Each leading silent chime sample is two device samples. For example, lead 10 and the
        // first sound at index 1000 give start 980. When the sound begins earlier than 2*lead,
        // start stays -1.
        start = first < written.size() && first >= 2 * lead ? static_cast<long>(first - 2 * lead) : -1;
    };
    m_App->GetLuaState()->RunString("kxr.loopSound('sounds:SOUND_CHIME')");
    // The disk driver writes as fast as a sound card plays: wait for two loops.
    KX2Test::WaitUntil([&] {
        readDevice();
        return start >= 0 && written.size() >= static_cast<size_t>(start) + 2 * frames;
    }, KX2Test::kPatience, std::chrono::milliseconds(50));
    // The loop is stopped and the application cleaned up before the final read.
    m_App->GetLuaState()->RunString("kxr.stopLoop('sounds:SOUND_CHIME')");
    m_App->Cleanup();

    readDevice();
    ASSERT_GE(start, 0) << "nothing was heard";
    ASSERT_GE(written.size(), static_cast<size_t>(start) + 2 * frames) << "two whole loops were written";
    for (size_t i = 0; i < frames; ++i) {
        // The chime repeats every samples.size() frames, and each mono sample must appear
        // unchanged in both the left and the right channel.
        const int16_t want = chime.samples[i % chime.samples.size()];
        ASSERT_EQ(written[start + 2 * i], want) << "left, frame " << i;
        ASSERT_EQ(written[start + 2 * i + 1], want) << "right, frame " << i;
    }
}

}  // namespace
