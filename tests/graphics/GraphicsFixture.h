#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageFrame.h"
#include "tests/support/RecordingRenderer.h"

namespace KX2Test {

// The main context of a recording renderer (800 x 600), current, and a
// 32 x 32 texture "tex" with one frame.
class GraphicsFixture : public ::testing::Test {
protected:
    explicit GraphicsFixture(int32_t vertexCount = 40000)
        : m_Renderer(RecordingRenderer::Create(vertexCount)),
          m_Graphics(*m_Renderer->GetMainGraphics()),
          m_Texture(boost::make_shared<MemoryImageData>("tex", 32, 32)),
          m_Frame(boost::make_shared<KX2::ImageFrame>(0, 0, 32, 32, m_Texture)) {
        KX2::Graphics::ResetCapacityThresholds();
        // As from the second frame on: the main target is current.
        m_Renderer->SetRenderTarget(m_Renderer->GetMainRenderTarget());
        m_Renderer->TakeCalls();
    }

    // The drawing protocol of a drawable: settings, shape, draw, dirty.
    void DrawImage(const KX2::RectF& rect, const boost::shared_ptr<KX2::ImageFrame>& frame) {
        m_Graphics.ResetSettings();
        m_Graphics.SetImageFrame(frame);
        m_Graphics.SetShapeRect(rect);
        m_Graphics.Draw();
        m_Graphics.SetSettingsDirty(true);
    }
    void DrawImage(const KX2::RectF& rect) { DrawImage(rect, m_Frame); }

    // The calls of one batch of the main context around `draw`.
    template <class Draw>
    std::vector<std::string> Batch(Draw draw) {
        m_Renderer->TakeCalls();
        m_Renderer->m_Drawn.clear();
        m_Graphics.BeginBatch();
        draw();
        m_Graphics.EndBatch();
        return m_Renderer->TakeCalls();
    }

    // Corner positions of a drawn slice, as "x,y" texts.
    static std::vector<std::string> Positions(const DrawnSlice& drawn) {
        std::vector<std::string> positions;
        for (const KX2::Vertex& v : drawn.vertices) positions.push_back(Text(v.x) + "," + Text(v.y));
        return positions;
    }
    static std::vector<std::string> TextureCoordinates(const DrawnSlice& drawn) {
        std::vector<std::string> uv;
        for (const KX2::Vertex& v : drawn.vertices) uv.push_back(Text(v.u) + "," + Text(v.v));
        return uv;
    }
    static std::string Text(float value) {
        std::string text = std::to_string(value);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
        return text;
    }

    boost::shared_ptr<RecordingRenderer> m_Renderer;
    KX2::Graphics& m_Graphics;
    boost::shared_ptr<MemoryImageData> m_Texture;
    boost::shared_ptr<KX2::ImageFrame> m_Frame;
};

}  // namespace KX2Test
