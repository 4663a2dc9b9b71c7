/*
 * Applies a parsed property node to a sprite: GameNode's own properties first, then size, graphics
 * settings, image and frame animation, anchor and pivot points, tooltip and command. Keys are
 * mostly applied only when present, so absent keys leave the sprite's current values. Blend mode
 * and flip are the exceptions: they read their key with a fallback rather than checking for it.
 * Order matters: loading an image resets the frame and, with auto-size, resizes to that frame, so
 * it overrides width and height set just before. A combined key (scale, anchorpoint, pivotpoint)
 * is asserted to exclude its x/y variants and wins over them when both appear.
 */
#include <string>

#include "engine/framework/AnimTree.h"
#include "engine/framework/Application.h"
#include "engine/io/PropertyNode.h"
#include "engine/modifier/ModifierFrame.h"
#include "engine/sprite/AppLookups.h"
#include "engine/sprite/Sprite.h"

namespace KX2 {

namespace {

const char* const PROP_WIDTH = "width";
const char* const PROP_HEIGHT = "height";
const char* const PROP_ALPHA = "alpha";
const char* const PROP_COLOR = "color";
const char* const PROP_ROTATION = "rotation";
const char* const PROP_SKEW_X = "skewx";
const char* const PROP_SKEW_Y = "skewy";
const char* const PROP_ROUNDPOS = "roundpos";
const char* const PROP_USEALPHACHANNEL = "usealphachannel";
const char* const PROP_SCALE = "scale";
const char* const PROP_SCALE_X = "scalex";
const char* const PROP_SCALE_Y = "scaley";
const char* const PROP_FLIP = "flip";
const char* const PROP_BLENDMODE = "blendmode";
const char* const PROP_IMAGE = "image";
const char* const PROP_SECTION = "section";
const char* const PROP_CURRENTFRAME = "currentframe";
const char* const PROP_FRAMETIME = "frametime";
const char* const PROP_FRAMEDIRECTION = "framedirection";
const char* const PROP_ANCHORPOINT = "anchorpoint";
const char* const PROP_ANCHORPOINT_X = "anchorpointx";
const char* const PROP_ANCHORPOINT_Y = "anchorpointy";
const char* const PROP_PIVOTPOINT = "pivotpoint";
const char* const PROP_PIVOTPOINT_X = "pivotpointx";
const char* const PROP_PIVOTPOINT_Y = "pivotpointy";
const char* const PROP_TOOLTIP = "tooltip";
const char* const PROP_COMMAND = "command";

// The position of each name equals the enum value the flip switch below tests for.
const char* const kFlipNames[] = {"both", "horizontal", "vertical", nullptr};
enum { kFlipBoth = 0, kFlipHorizontalOnly = 1, kFlipVerticalOnly = 2 };

// A float of the node, or the fallback when it is absent.
float FloatOf(const PropertyNode& node, const char* id, float fallback) {
    const AbstractProperty* property = node.GetPropertyPtr(id);
    return property != nullptr ? property->AsFloat() : fallback;
}

// Has no fallback: every caller checks HasProperty for the key first.
bool BoolOf(const PropertyNode& node, const char* id) { return node.GetPropertyPtr(id)->AsBool(); }

}  // namespace

void Sprite::SetProperties(PropertyNode* node) {
    if (node == nullptr) return;
    GameNode::SetProperties(node);
    // FloatOf's fallback is never reached here because presence is checked first; the check keeps
    // an absent width from resetting the current one.
    if (node->HasProperty(PROP_WIDTH)) SetWidth(FloatOf(*node, PROP_WIDTH, 0.0f));
    if (node->HasProperty(PROP_HEIGHT)) SetHeight(FloatOf(*node, PROP_HEIGHT, 0.0f));
    ReadGraphicsProperties(node);
    ReadImageProperties(node);
    ReadAnchorProperties(node);
    if (node->HasProperty(PROP_TOOLTIP)) SetTooltip(LookUpString(node->GetString(PROP_TOOLTIP)));
    if (node->HasProperty(PROP_COMMAND)) m_Command = node->GetString(PROP_COMMAND);
}

void Sprite::ReadGraphicsProperties(const PropertyNode* node) {
    if (node->HasProperty(PROP_ALPHA)) SetAlpha(FloatOf(*node, PROP_ALPHA, 1.0f));
    if (node->HasProperty(PROP_COLOR)) {
        // Only the colour: the alpha byte of the value is not used.
        Color color;
        // AsInt is cast to unsigned, so a negative value wraps, e.g. -1 becomes 0xFFFFFFFF.
        color.SetARGB(static_cast<uint32_t>(node->GetPropertyPtr(PROP_COLOR)->AsInt()));
        SetColorRGB(color);
    }
    if (node->HasProperty(PROP_ROTATION)) SetRotation(FloatOf(*node, PROP_ROTATION, 0.0f));
    if (node->HasProperty(PROP_SKEW_X)) SetSkewX(FloatOf(*node, PROP_SKEW_X, 0.0f));
    if (node->HasProperty(PROP_SKEW_Y)) SetSkewY(FloatOf(*node, PROP_SKEW_Y, 0.0f));
    if (node->HasProperty(PROP_ROUNDPOS)) SetFlag(kGraphicsFlag_RoundPos, BoolOf(*node, PROP_ROUNDPOS));
    if (node->HasProperty(PROP_USEALPHACHANNEL)) {
        SetFlag(kGraphicsFlag_UseAlpha, BoolOf(*node, PROP_USEALPHACHANNEL));
    }
    if (node->HasProperty(PROP_SCALE)) {
        // In builds where the asserts do nothing, scale takes precedence and any scalex or scaley
        // is ignored.
        KX2_ASSERT(!node->HasProperty(PROP_SCALE_X), "");
        KX2_ASSERT(!node->HasProperty(PROP_SCALE_Y), "");
        // One value for both axes, e.g. scale 2 gives scaleX = scaleY = 2.
        const float scale = FloatOf(*node, PROP_SCALE, 1.0f);
        SetScaleX(scale);
        SetScaleY(scale);
    } else {
        if (node->HasProperty(PROP_SCALE_X)) SetScaleX(FloatOf(*node, PROP_SCALE_X, 1.0f));
        if (node->HasProperty(PROP_SCALE_Y)) SetScaleY(FloatOf(*node, PROP_SCALE_Y, 1.0f));
    }
    // An absent or unknown name gives -1 and falls to default. Flip flags are only ever turned on
    // here, so a node cannot clear a flip set earlier.
    switch (node->GetEnum(PROP_FLIP, kFlipNames, -1)) {
        case kFlipBoth:
            SetFlipHorizontal(true);
            SetFlipVertical(true);
            break;
        case kFlipHorizontalOnly:
            SetFlipHorizontal(true);
            break;
        case kFlipVerticalOnly:
            SetFlipVertical(true);
            break;
        default:
            break;
    }
    // Passing the current mode as the fallback keeps it when the key is absent.
    SetBlendMode(node->GetEnum(PROP_BLENDMODE, s_BlendModeNames, GetBlendMode()));
}

void Sprite::ReadImageProperties(const PropertyNode* node) {
    if (node->HasProperty(PROP_IMAGE)) {
        KX2_ASSERT(node->HasProperty(PROP_SECTION), "");
        // Without a section there is nothing to look the image up in.
        if (node->HasProperty(PROP_SECTION)) {
            // The image lookup needs both a name and a section.
            SetImage(LookUpImage(node->GetString(PROP_IMAGE), node->GetString(PROP_SECTION)));
            if (m_Image) {
                // Frame 0 and auto-size are applied only when the lookup produced an image;
                // auto-size replaces any width or height read earlier.
                SetFrame(0);
                if (m_AutoSize) SizeToImageFrame();
            }
        }
    }
    // Applied after the image so it overrides the reset to frame 0.
    if (node->HasProperty(PROP_CURRENTFRAME)) SetFrame(node->GetPropertyPtr(PROP_CURRENTFRAME)->AsInt());
    const int32_t frameTime =
        node->HasProperty(PROP_FRAMETIME) ? node->GetPropertyPtr(PROP_FRAMETIME)->AsInt() : 0;
    // A frame time that is absent, zero or negative leaves any running frame animation untouched.
    if (frameTime <= 0) return;
    // The old modifier is stopped before being replaced, so the sprite drives at most one frame
    // animation.
    StopFrameAnimation();
    m_FrameAnimation = boost::static_pointer_cast<ModifierFrame>(MakeModifierFrame(this, frameTime));
    m_FrameAnimation->SetDirection(
        node->GetEnum(PROP_FRAMEDIRECTION, ModifierFrame::s_DirectionNames, m_FrameAnimation->GetDirection()));
    const Application* application = Application::Instance();
    // Without an application or anim tree, the modifier is still stored in m_FrameAnimation but is
    // not added to any tree.
    if (application != nullptr && application->GetAnimTree()) application->GetAnimTree()->AddChild(m_FrameAnimation);
}

void Sprite::ReadAnchorProperties(const PropertyNode* node) {
    if (node->HasProperty(PROP_ANCHORPOINT)) {
        KX2_ASSERT(!node->HasProperty(PROP_ANCHORPOINT_X), "");
        KX2_ASSERT(!node->HasProperty(PROP_ANCHORPOINT_Y), "");
        // An unknown name gives -1 and leaves the anchor type unchanged.
        const int32_t type = node->GetEnum(PROP_ANCHORPOINT, AnchorPoint::s_Names, -1);
        if (type >= 0) SetAnchorPointType(type);
    } else if (node->HasProperty(PROP_ANCHORPOINT_X) || node->HasProperty(PROP_ANCHORPOINT_Y)) {
        // A missing axis defaults to 0, e.g. only anchorpointx 0.5 gives (0.5, 0).
        SetAnchorPointXY(FloatOf(*node, PROP_ANCHORPOINT_X, 0.0f), FloatOf(*node, PROP_ANCHORPOINT_Y, 0.0f));
    }
    if (node->HasProperty(PROP_PIVOTPOINT)) {
        KX2_ASSERT(!node->HasProperty(PROP_PIVOTPOINT_X), "");
        KX2_ASSERT(!node->HasProperty(PROP_PIVOTPOINT_Y), "");
        const int32_t type = node->GetEnum(PROP_PIVOTPOINT, AnchorPoint::s_Names, -1);
        if (type >= 0) SetPivotPointType(type);
    } else if (node->HasProperty(PROP_PIVOTPOINT_X) || node->HasProperty(PROP_PIVOTPOINT_Y)) {
        SetPivotPointXY(FloatOf(*node, PROP_PIVOTPOINT_X, 0.0f), FloatOf(*node, PROP_PIVOTPOINT_Y, 0.0f));
    }
}

}  // namespace KX2
