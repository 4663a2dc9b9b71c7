#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "platform/d3d9/D3D9.h"

namespace KX2 {
class BasicProperties;
}

// Decides at start-up, before any window or renderer exists, whether this
// machine can run the Direct3D renderer: a display driver, Direct3D, an
// adapter with what the engine needs, and a device that really creates,
// fills, draws into and reads back textures. The first stage that fails is
// logged and shown to the user with a short code ("HS9", "WD3"). The
// Direct3D object and test device live only as long as the check.
class HardwareCheck {
public:
    explicit HardwareCheck(const boost::shared_ptr<KX2::BasicProperties>& textStore);
    virtual ~HardwareCheck();
    HardwareCheck(const HardwareCheck&) = delete;
    HardwareCheck& operator=(const HardwareCheck&) = delete;

    // True when every stage passes; "using buffering" also tests render-target
    // textures.
    bool DoCheck(bool usingBuffering);
    // The text `textId` and the help text with the code letters (and the
    // number when it is 0 or more) in a message box.
    void ShowError(const std::string& textId, const std::string& codeLetters, int32_t number);
    // False for no display settings or the bare frame-buffer driver.
    bool CheckDisplayDriver();
    // 0, or the code of the stage where the best adapter stopped.
    int32_t CheckHardwareSupport();
    // 0, or the code of the first driver operation that failed.
    int32_t TestDriver(bool usingBuffering);

    int32_t GetAdapter() const { return m_Adapter; }

private:
    // How far one adapter gets: 7 passed, 1 to 6 the stage that failed.
    int32_t ProbeAdapter(UINT adapter);
    // The passing adapter's device, prepared as the renderer prepares its own.
    int32_t PrepareDevice();

    D3DCAPS9 m_Caps{};
    IDirect3D9* m_D3D = nullptr;
    bool m_D3DLibrary = false;
    IDirect3DDevice9* m_Device = nullptr;
    int32_t m_Adapter = -1;
    boost::shared_ptr<KX2::BasicProperties> m_TextStore;
};
