/*
 * Paints a nine-piece dialog background of four corners, four edges and a centre into an image
 * frame, through a Graphics batch when the frame's data is a render target and by locking and
 * writing pixels otherwise. Layout turns the piece images' sizes, or explicit offsets for the
 * centre, into one rectangle per piece, and Tile repeats each piece image over its rectangle,
 * optionally centring the grid of copies. AdjustWidth and AdjustHeight round a requested size up
 * so the edges hold whole tiles. Paint clears the dirty flag only after a pass succeeds.
 */
#include "engine/sprite/DialogPainter.h"

#include <algorithm>
#include <cmath>

#include "engine/framework/Application.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/ImageData.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/graphics/ImageUtils.h"
#include "engine/graphics/iRenderTarget.h"
#include "engine/io/PropertyNode.h"

namespace KX2 {

namespace {

const char* const PROP_CLEARCOLOR = "clearcolor";
const char* const PROP_CENTERCOLOR = "centercolor";
const char* const PROP_CENTERALPHA = "centeralpha";
const char* const PROP_CENTERIMAGES = "centerimages";
const char* const PROP_OFFSETLEFT = "offsetleft";
const char* const PROP_OFFSETRIGHT = "offsetright";
const char* const PROP_OFFSETTOP = "offsettop";
const char* const PROP_OFFSETBOTTOM = "offsetbottom";

// A missing property reads as 0.
int32_t IntOf(const PropertyNode& node, const char* id) {
    const AbstractProperty* property = node.GetPropertyPtr(id);
    return property != nullptr ? property->AsInt() : 0;
}

void SetRGB(Color& color, int32_t rgb) { color.SetRGB(static_cast<uint32_t>(rgb)); }

int32_t Whole(float value) { return static_cast<int32_t>(value); }

// The centre is written as it is, as the renderer's copy_color mode does.
void CopyPixels(const ImageFrame& source, const ImageFrame& dest, int32_t x, int32_t y) {
    // Source pixels whose source or destination address is null are skipped; the source's data
    // stays locked for the whole copy.
    ImageData& data = *source.GetImageData();
    if (!data.Lock(true)) return;
    for (int32_t row = 0; row < source.GetHeight(); ++row) {
        for (int32_t column = 0; column < source.GetWidth(); ++column) {
            const uint32_t* from = source.GetPixelAddress(column, row);
            uint32_t* to = dest.GetPixelAddress(x + column, y + row);
            if (from != nullptr && to != nullptr) *to = *from;
        }
    }
    data.Unlock();
}

}  // namespace

DialogPainter::DialogPainter() = default;

DialogPainter::~DialogPainter() = default;

// Colours are read as RGB integers; the centre alpha is set after the centre colour so a colour
// key cannot override it.
void DialogPainter::SetProperties(const PropertyNode* node) {
    AbstractPainter::SetProperties(node);
    if (node == nullptr) return;
    if (node->HasProperty(PROP_CLEARCOLOR)) SetRGB(m_ClearColor, IntOf(*node, PROP_CLEARCOLOR));
    if (node->HasProperty(PROP_CENTERCOLOR)) SetRGB(m_CenterColor, IntOf(*node, PROP_CENTERCOLOR));
    if (node->HasProperty(PROP_CENTERALPHA)) {
        m_CenterColor.a = node->GetPropertyPtr(PROP_CENTERALPHA)->AsFloat();
        m_CenterColor.SetChanged();
    }
    if (node->HasProperty(PROP_CENTERIMAGES)) m_CenterImages = node->GetPropertyPtr(PROP_CENTERIMAGES)->AsBool();
    const bool hasBounds = node->HasProperty(PROP_OFFSETLEFT) || node->HasProperty(PROP_OFFSETRIGHT) ||
                           node->HasProperty(PROP_OFFSETTOP) || node->HasProperty(PROP_OFFSETBOTTOM);
    // Offsets are created only when at least one offset key exists; the missing ones read as 0.
    if (!hasBounds) return;
    m_Bounds.reset(new Bounds);
    m_Bounds->left = IntOf(*node, PROP_OFFSETLEFT);
    m_Bounds->right = IntOf(*node, PROP_OFFSETRIGHT);
    m_Bounds->top = IntOf(*node, PROP_OFFSETTOP);
    m_Bounds->bottom = IntOf(*node, PROP_OFFSETBOTTOM);
}

// A missing piece image counts as 0 wide; HeightOf does the same for height.
int32_t DialogPainter::WidthOf(int32_t piece) {
    const boost::shared_ptr<ImageFrame> frame = GetImageFrame(piece);
    return frame ? frame->GetWidth() : 0;
}

int32_t DialogPainter::HeightOf(int32_t piece) {
    const boost::shared_ptr<ImageFrame> frame = GetImageFrame(piece);
    return frame ? frame->GetHeight() : 0;
}

namespace {

// Corners plus a whole number of edge copies; never smaller than asked.
float Adjust(float requested, int32_t sum, int32_t fallbackSum, int32_t tile, int32_t fallbackTile) {
    // Corners summing to 0 fall back to the edges' sum, and an edge tile of 0 falls back to the
    // centre's size.
    if (sum == 0) sum = fallbackSum;
    if (tile == 0) tile = fallbackTile;
    const float rest = requested - static_cast<float>(sum);
    // Example: requested 100, corners 22, tile 8 give rest 78, count ceil(9.75) = 10 and 80 + 22 =
    // 102; with no tile the result is max(22, requested), so a request of 10 becomes 22.
    const int32_t count = tile == 0 || rest <= 0.0f ? 0 : static_cast<int32_t>(std::ceil(rest / static_cast<float>(tile)));
    return std::max(static_cast<float>(count * tile + sum), requested);
}

}  // namespace

// Corners use the wider of each left and right pair, and tiles the wider of the top and bottom
// edges.
float DialogPainter::AdjustWidth(float width) {
    return Adjust(width, std::max(WidthOf(kTopLeft), WidthOf(kBottomLeft)) +
                             std::max(WidthOf(kTopRight), WidthOf(kBottomRight)),
                  WidthOf(kLeft) + WidthOf(kRight), std::max(WidthOf(kTop), WidthOf(kBottom)), WidthOf(kCenter));
}

// Corners use the taller of each top and bottom pair, and tiles the taller of the left and right
// edges.
float DialogPainter::AdjustHeight(float height) {
    return Adjust(height, std::max(HeightOf(kTopLeft), HeightOf(kTopRight)) +
                              std::max(HeightOf(kBottomLeft), HeightOf(kBottomRight)),
                  HeightOf(kTop) + HeightOf(kBottom), std::max(HeightOf(kLeft), HeightOf(kRight)), HeightOf(kCenter));
}

// Edges span between their corners: with w = 100, a top-left corner 10 wide and a top-right 12
// wide, the top edge starts at 10 and is 78 wide.
KXVector<DialogPainter::Piece> DialogPainter::Layout(int32_t w, int32_t h) {
    int32_t W[kPieceCount];
    int32_t H[kPieceCount];
    for (int32_t i = 0; i < kPieceCount; ++i) {
        W[i] = WidthOf(i);
        H[i] = HeightOf(i);
    }
    // Explicit offsets place the centre; without them the edge images' thickness does.
    const int32_t left = m_Bounds ? m_Bounds->left : W[kLeft];
    const int32_t top = m_Bounds ? m_Bounds->top : H[kTop];
    const int32_t right = m_Bounds ? m_Bounds->right : W[kRight];
    const int32_t bottom = m_Bounds ? m_Bounds->bottom : H[kBottom];
    const auto rect = [](int32_t x, int32_t y, int32_t width, int32_t height) {
        return RectF(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                     static_cast<float>(height));
    };
    KXVector<Piece> pieces;
    // The centre comes first, so the edges and corners that follow in painting order are drawn
    // over it.
    pieces.push_back({kCenter, rect(left, top, w - right - left, h - bottom - top)});
    pieces.push_back({kTop, rect(W[kTopLeft], 0, w - W[kTopRight] - W[kTopLeft], H[kTop])});
    pieces.push_back({kBottom, rect(W[kBottomLeft], h - H[kBottom], w - W[kBottomRight] - W[kBottomLeft], H[kBottom])});
    pieces.push_back({kLeft, rect(0, H[kTopLeft], W[kLeft], h - H[kBottomLeft] - H[kTopLeft])});
    pieces.push_back({kRight, rect(w - W[kRight], H[kTopRight], W[kRight], h - H[kBottomRight] - H[kTopRight])});
    pieces.push_back({kTopLeft, rect(0, 0, W[kTopLeft], H[kTopLeft])});
    pieces.push_back({kTopRight, rect(w - W[kTopRight], 0, W[kTopRight], H[kTopRight])});
    pieces.push_back({kBottomLeft, rect(0, h - H[kBottomLeft], W[kBottomLeft], H[kBottomLeft])});
    pieces.push_back({kBottomRight, rect(w - W[kBottomRight], h - H[kBottomRight], W[kBottomRight], H[kBottomRight])});
    return pieces;
}

// With centring, length 50 and frames 16 give covered 64 and a start 7 earlier, so the copies run
// from -7 to 57 and 7 pixels are cut at each end.
int32_t DialogPainter::GridStart(int32_t start, int32_t length, int32_t frameSize) const {
    if (!m_CenterImages || frameSize <= 0 || length <= 0) return start;
    // The cut copies at both ends are equal.
    const int32_t covered = (length + frameSize - 1) / frameSize * frameSize;
    return start - (covered - length) / 2;
}

template <class Draw>
void DialogPainter::Tile(const ImageFrame& frame, const RectF& rect, Draw draw) const {
    const int32_t fw = frame.GetWidth();
    const int32_t fh = frame.GetHeight();
    const int32_t x = Whole(rect.x);
    const int32_t y = Whole(rect.y);
    const int32_t right = x + Whole(rect.w);
    const int32_t bottom = y + Whole(rect.h);
    if (fw <= 0 || fh <= 0 || right <= x || bottom <= y) return;
    // Copies step by the frame size from the grid start until they pass the rectangle's far edge;
    // the last copy may overhang.
    for (int32_t copyY = GridStart(y, bottom - y, fh); copyY < bottom; copyY += fh) {
        for (int32_t copyX = GridStart(x, right - x, fw); copyX < right; copyX += fw) draw(copyX, copyY);
    }
}

bool DialogPainter::Paint(const boost::shared_ptr<ImageFrame>& frame) {
    if (!frame || !frame->GetImageData()) return false;
    const boost::shared_ptr<ImageData>& data = frame->GetImageData();
    const boost::shared_ptr<iRenderTarget> target = boost::dynamic_pointer_cast<iRenderTarget>(data);
    // Render-target data is painted through a Graphics batch; other data is locked and written
    // pixel by pixel.
    if (target) {
        const Application* application = Application::Instance();
        Graphics graphics(target, application != nullptr ? application->GetRenderer() : boost::shared_ptr<Renderer>());
        if (!graphics.BeginBatch()) return false;
        RenderHW(graphics);
        if (!graphics.EndBatch()) return false;
    } else {
        if (!data->Lock(false)) return false;
        RenderSW(*frame);
        if (!data->Unlock()) return false;
    }
    // Any failed step returns early and leaves the painter dirty, so the next Update tries again.
    m_IsDirty = false;
    return true;
}

void DialogPainter::RenderHW(Graphics& graphics) {
    const boost::shared_ptr<iRenderTarget>& destImage = graphics.GetRenderTarget();
    KX2_ASSERT(destImage, "");
    if (!destImage) return;
    const int32_t w = destImage->GetTargetWidth();
    const int32_t h = destImage->GetTargetHeight();
    // The outer clip keeps every piece inside the target; the clear colour fills it first.
    graphics.PushClip(RectF(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)));
    graphics.ResetSettings();
    graphics.SetColor(Color(0.0f, m_ClearColor.r, m_ClearColor.g, m_ClearColor.b));
    graphics.Clear();
    for (const Piece& piece : Layout(w, h)) {
        const bool center = piece.index == kCenter;
        graphics.ResetSettings();
        // The centre is copied as it is; the frame blends over it, keeping
        // the larger alpha.
        graphics.SetBlendMode(center ? kBlendMode_CopyColor : kBlendMode_TextBuffer);
        const boost::shared_ptr<ImageFrame> frame = GetImageFrame(piece.index);
        // A missing piece image leaves its area at the clear colour, except the centre, which is
        // filled with the centre colour.
        if (!frame) {
            if (center) {
                graphics.SetColor(m_CenterColor);
                graphics.FillRect(piece.rect);
            }
            continue;
        }
        // Clipping to the piece's rectangle cuts the overhanging copies at the ends of the grid.
        graphics.PushClip(piece.rect);
        graphics.SetImageFrame(frame);
        graphics.SetShapeRect(
            RectF(0.0f, 0.0f, static_cast<float>(frame->GetWidth()), static_cast<float>(frame->GetHeight())));
        Tile(*frame, piece.rect, [&graphics](int32_t x, int32_t y) {
            graphics.SetX(static_cast<float>(x));
            graphics.SetY(static_cast<float>(y));
            graphics.Draw();
        });
        // The drawing position is put back to the origin and the settings marked dirty for whoever
        // uses the graphics next.
        graphics.SetX(0.0f);
        graphics.SetY(0.0f);
        graphics.PopClip();
    }
    graphics.SetSettingsDirty(true);
    graphics.PopClip();
}

void DialogPainter::RenderSW(const ImageFrame& frame) {
    Color clear(0.0f, m_ClearColor.r, m_ClearColor.g, m_ClearColor.b);
    // The whole frame is cleared first, as in RenderHW.
    ImageUtils::FillRect(frame, 0, 0, frame.GetWidth(), frame.GetHeight(), clear.GetARGB());
    for (const Piece& piece : Layout(frame.GetWidth(), frame.GetHeight())) {
        const boost::shared_ptr<ImageFrame> source = GetImageFrame(piece.index);
        const int32_t left = Whole(piece.rect.x);
        const int32_t top = Whole(piece.rect.y);
        const int32_t right = left + Whole(piece.rect.w);
        const int32_t bottom = top + Whole(piece.rect.h);
        if (!source) {
            if (piece.index == kCenter && right > left && bottom > top) {
                ImageUtils::FillRect(frame, left, top, right - left, bottom - top, m_CenterColor.GetARGB());
            }
            continue;
        }
        const bool copy = piece.index == kCenter;
        Tile(*source, piece.rect, [&](int32_t x, int32_t y) {
            // The copy cut to the piece's rectangle on all four sides.
            const int32_t x0 = std::max(x, left);
            const int32_t y0 = std::max(y, top);
            const int32_t x1 = std::min(x + source->GetWidth(), right);
            const int32_t y1 = std::min(y + source->GetHeight(), bottom);
            const ImageFrame cut(source->GetX() + x0 - x, source->GetY() + y0 - y, x1 - x0, y1 - y0,
                                 source->GetImageData());
            if (copy) {
                CopyPixels(cut, frame, x0, y0);
                return;
            }
            // Non-centre pieces are drawn and then have CopyMaxColorChannel applied over the same
            // area, mirroring the text-buffer blend of RenderHW.
            ImageUtils::DrawImage(cut, x1 - x0, y1 - y0, frame, x0, y0, 1.0f);
            ImageUtils::CopyMaxColorChannel(cut, x1 - x0, y1 - y0, frame, x0, y0);
        });
    }
}

}  // namespace KX2
