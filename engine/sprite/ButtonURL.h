#pragma once

#include <cstdint>
#include <string>

#include "engine/sprite/Button.h"

namespace KX2 {

// A button that opens a web or mail address in the desktop's handler when
// its click reaches the bound member function, after taking the game out of
// full screen. Its picture may come straight from an image file.
class ButtonURL : public Button {
public:
    class _Factory;

    ButtonURL();
    ~ButtonURL() override;

    void SetProperties(PropertyNode* node) override;
    void Setup(const LuaVar& desc) override;
    void Reset() override;
    void Save(LuaVar& desc) override;
    void Save(const LuaVar& desc) const override;
    int ExecuteMethod(BaseObject* parameter) override;

    const std::string& GetUrl() const { return m_Url; }
    void SetUrl(const std::string& url) { m_Url = url; }
    // The file cut into frames, outside every resource section; a file that
    // does not load is logged and the picture stays.
    void LoadImageFile(const std::string& fileName, int32_t frameCount);

private:
    std::string m_Url;
};

class ButtonURL::_Factory : public NodeFactory<ButtonURL> {};

}  // namespace KX2
