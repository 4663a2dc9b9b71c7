#pragma once

#include <cstdint>
#include <memory>

#include "engine/framework/ClassFactories.h"
#include "engine/graphics/Color.h"
#include "engine/math/RectF.h"
#include "engine/sprite/AbstractPainter.h"

namespace KX2 {

// A framed box from up to nine pictures: corners drawn once, edges and a
// centre filled with repeated copies, or a centre of a flat colour. Pieces
// by index: 0 top-left, 1 top, 2 top-right, 3 left, 4 centre, 5 right,
// 6 bottom-left, 7 bottom, 8 bottom-right.
class DialogPainter : public AbstractPainter {
public:
    enum ePiece : int32_t {
        kTopLeft = 0, kTop, kTopRight, kLeft, kCenter, kRight, kBottomLeft, kBottom, kBottomRight, kPieceCount
    };

    // Insets of the centre in pixels, in place of the edge pictures' sizes.
    struct Bounds {
        int32_t left = 0;
        int32_t right = 0;
        int32_t top = 0;
        int32_t bottom = 0;
    };

    // Made by the object factory as "DialogPainter".
    class _Factory;

    DialogPainter();
    ~DialogPainter() override;

    void SetProperties(const PropertyNode* node) override;
    void Setup(const LuaVar& desc) override;
    bool Paint(const boost::shared_ptr<ImageFrame>& frame) override;
    float AdjustWidth(float width) override;
    float AdjustHeight(float height) override;
    void RenderSW(const ImageFrame& frame) override;
    void RenderHW(Graphics& graphics) override;

    // Piece rectangles in the order they are drawn, for a target of w x h.
    struct Piece {
        int32_t index;
        RectF rect;
    };
    KXVector<Piece> Layout(int32_t w, int32_t h);
    // The top-left corner of the first copy of a frame of size frameSize
    // laid into a rectangle side [start, start + length).
    int32_t GridStart(int32_t start, int32_t length, int32_t frameSize) const;

    const Color& GetCenterColor() const { return m_CenterColor; }
    const Color& GetClearColor() const { return m_ClearColor; }
    bool GetCenterImages() const { return m_CenterImages; }
    void SetCenterImages(bool centerImages) { m_CenterImages = centerImages; }
    const Bounds* GetBounds() const { return m_Bounds.get(); }

private:
    int32_t WidthOf(int32_t piece);
    int32_t HeightOf(int32_t piece);
    // Calls draw(frame, x, y, clip) for each copy of the piece's frame.
    template <class Draw>
    void Tile(const ImageFrame& frame, const RectF& rect, Draw draw) const;

    Color m_CenterColor{1.0f, 0.0f, 0.0f, 0.0f};
    Color m_ClearColor{1.0f, 0.0f, 0.0f, 0.0f};
    bool m_CenterImages = false;
    std::unique_ptr<Bounds> m_Bounds;
};

class DialogPainter::_Factory : public SharedObjectFactory<DialogPainter> {};

}  // namespace KX2
