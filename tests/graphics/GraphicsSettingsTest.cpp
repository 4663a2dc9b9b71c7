/*
 * Checks anchor points and graphics settings: how named anchor places are computed from a size and
 * rounded, when setters mark the transform dirty, the small tolerances under which no transform is
 * reported, the matrix GetTransform builds, and how Setup and Save read and write Lua tables.
 * PlacedSettings gives the settings a position through its GetX and GetY overrides, and tests call
 * Place before reading the transform. The Lua tests use the LuaTest fixture: Run evaluates a Lua
 * expression, and RunFromString runs a chunk with the saved table as self. Failed checks are
 * counted by their condition text through ExpectReports.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "engine/graphics/GraphicsSettings.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/script/LuaTableRef.h"
#include "tests/script/LuaTestFixture.h"
#include "tests/support/RecordingRenderer.h"

namespace {

using KX2::AnchorPoint;
using KX2::GraphicsSettings;
using KX2::Matrix3x3;

// Settings of a drawable placed at a position of its own.
class PlacedSettings : public GraphicsSettings {
public:
    // The position returned here becomes the translation of the transform, as the matrix test
    // below shows with Place(100, 50).
    float GetX() const override { return m_PosX; }
    float GetY() const override { return m_PosY; }
    // Calls SetDirty as the base setters do, so a moved drawable is treated like any other changed
    // setting by IsDirty and UpdateTransform.
    void Place(float x, float y) {
        m_PosX = x;
        m_PosY = y;
        SetDirty();
    }

private:
    float m_PosX = 0.0f;
    float m_PosY = 0.0f;
};

// Each frame gets its own memory data. The offsets take part in the transform, so two frames
// differing only in offset are different settings.
boost::shared_ptr<KX2::ImageFrame> MakeFrame(int32_t w, int32_t h, float offsetX = 0.0f, float offsetY = 0.0f) {
    auto data = boost::make_shared<KX2Test::MemoryImageData>("frame", w, h);
    return boost::make_shared<KX2::ImageFrame>(0, 0, w, h, offsetX, offsetY, data);
}

// Update(101, 51) with an odd size shows the rounding. The centre is 101 / 2 = 50.5 and 51 / 2 =
// 25.5, floored to 50 and 25 when roundDown is set. Right and bottom places take the full width
// 101 and height 51.
TEST(AnchorPoint, NamedPlacesAndRounding) {
    struct Case {
        int32_t type;
        bool roundDown;
        float x, y;
    };
    const Case cases[] = {
        {KX2::kAnchorPoint_Center, true, 50, 25},     {KX2::kAnchorPoint_Center, false, 50.5f, 25.5f},
        {KX2::kAnchorPoint_TopLeft, true, 0, 0},      {KX2::kAnchorPoint_Top, true, 50, 0},
        {KX2::kAnchorPoint_TopRight, true, 101, 0},   {KX2::kAnchorPoint_Left, true, 0, 25},
        {KX2::kAnchorPoint_Right, true, 101, 25},     {KX2::kAnchorPoint_BottomLeft, true, 0, 51},
        {KX2::kAnchorPoint_Bottom, false, 50.5f, 51}, {KX2::kAnchorPoint_BottomRight, true, 101, 51},
        {KX2::kAnchorPoint_Custom, true, 3.5f, 4.5f},  // a custom point is neither moved nor rounded
    };
    for (const Case& c : cases) {
        // The constructor's 3.5 and 4.5 survive only for the custom type; every named type is
        // overwritten by Update.
        AnchorPoint point(c.type, 3.5f, 4.5f, c.roundDown);
        point.Update(101, 51);
        EXPECT_EQ(point.x, c.x) << c.type;
        EXPECT_EQ(point.y, c.y) << c.type;
    }
}

// Before a frame exists the centre anchor resolves against no size and gives 0,0. After a 64 x 32
// frame is set, it gives 32,16. The pivot is tied to the anchor by default, so it follows.
TEST(GraphicsSettings, AnchorTypeUsesTheFrameSizeAndMovesATiedPivot) {
    GraphicsSettings settings;
    settings.SetAnchorPointType(KX2::kAnchorPoint_Center);
    EXPECT_EQ(settings.GetAnchorPoint(), AnchorPoint(KX2::kAnchorPoint_Center, 0, 0));
    settings.SetImageFrame(MakeFrame(64, 32));
    settings.SetAnchorPointType(KX2::kAnchorPoint_Center);
    EXPECT_EQ(settings.GetAnchorPoint(), AnchorPoint(KX2::kAnchorPoint_Center, 32, 16));
    EXPECT_EQ(settings.GetPivotPoint(), AnchorPoint(KX2::kAnchorPoint_Center, 32, 16));

    // Setting the pivot explicitly unties it, so the later anchor change leaves the pivot at its
    // custom 1,2.
    settings.SetPivotPointXY(1, 2);
    EXPECT_FALSE(settings.IsPivotTiedToAnchor());
    settings.SetAnchorPointType(KX2::kAnchorPoint_BottomRight);
    EXPECT_EQ(settings.GetAnchorPoint(), AnchorPoint(KX2::kAnchorPoint_BottomRight, 64, 32));
    EXPECT_EQ(settings.GetPivotPoint(), AnchorPoint(KX2::kAnchorPoint_Custom, 1, 2)) << "an untied pivot stays";
}

// SetScale(1), SetRotation(0) and a default AnchorPoint all equal the current values, so none of
// them sets the dirty flag.
TEST(GraphicsSettings, SettersMarkTheTransformDirtyOnlyOnChange) {
    PlacedSettings settings;
    settings.UpdateTransform();
    ASSERT_FALSE(settings.IsDirty());
    settings.SetScale(1.0f);
    settings.SetRotation(0.0f);
    settings.SetAnchorPoint(AnchorPoint());
    settings.SetAnchorPointXY(0, 0);  // another type: a change
    EXPECT_TRUE(settings.IsDirty());
    settings.UpdateTransform();
    settings.SetAnchorPointXY(0, 0);
    // An anchor that differs only in roundDown counts as equal, so the flag stays clear.
    settings.SetAnchorPoint(AnchorPoint(KX2::kAnchorPoint_Custom, 0, 0, false));  // same place, roundDown aside
    EXPECT_FALSE(settings.IsDirty());
    settings.SetPivotPointXY(0, 0);  // unties: a change even at the same place
    EXPECT_TRUE(settings.IsDirty());

    // A frame with another offset moves the picture; one with the same does not.
    settings.UpdateTransform();
    // A frame with zero offsets places the picture the same as having no frame, so the transform
    // is unchanged.
    settings.SetImageFrame(MakeFrame(4, 4));
    EXPECT_FALSE(settings.IsDirty());
    settings.SetImageFrame(MakeFrame(4, 4, 0.5f, 0));
    EXPECT_TRUE(settings.IsDirty());
}

// The cases bracket a small tolerance near 0.001 on each component. A translation of 0.001 is
// ignored but 0.0011 is not, and a scale of 1.0009 is ignored but 0.998 is not. The rotation is
// reduced by a floored full turn before the test, so 2π counts as none while -0.0005 does not.
TEST(GraphicsSettings, HasTransformThresholds) {
    struct Case {
        float x, rotation, scale, skew;
        bool expected;
    };
    const Case cases[] = {
        {0, 0, 1, 0, false},
        {0.001f, 0, 1, 0, false},
        {0.0011f, 0, 1, 0, true},
        {0, 6.2831855f, 1, 0, false},  // a full turn
        {0, 0.002f, 1, 0, true},
        {0, -0.0005f, 1, 0, true},  // the floored remainder is nearly a full turn
        {0, 0, 1.0009f, 0, false},
        {0, 0, 0.998f, 0, true},
        {0, 0, 1, 0.0015f, true},
    };
    for (const Case& c : cases) {
        PlacedSettings settings;
        settings.Place(c.x, 0);
        settings.SetRotation(c.rotation);
        settings.SetScale(c.scale);
        settings.SetSkewY(c.skew);
        EXPECT_EQ(settings.HasTransform(), c.expected) << c.x << " " << c.rotation << " " << c.scale << " " << c.skew;
        Matrix3x3 m;
        // GetTransform gives the same verdict, and when it returns false, m holds the identity.
        EXPECT_EQ(settings.GetTransform(m), c.expected);
        if (!c.expected) {
            EXPECT_EQ(m, Matrix3x3::IdentityMatrix);
        }
    }
}

// Builds the expected matrix by hand: the linear part combines rotation, scale and skew, and the
// translation keeps the pivot fixed.
TEST(GraphicsSettings, TransformMatchesTheWrittenMatrix) {
    PlacedSettings settings;
    settings.SetImageFrame(MakeFrame(40, 20, 1.5f, -2.0f));
    settings.Place(100, 50);
    settings.SetRotation(0.3f);
    settings.SetScaleX(2.0f);
    settings.SetScaleY(0.5f);
    settings.SetSkewX(0.25f);
    settings.SetSkewY(-0.1f);
    settings.SetAnchorPointXY(10, 4);
    settings.SetPivotPointXY(20, 10);

    const float c = std::cos(0.3f), s = std::sin(0.3f);
    // px and py are the pivot relative to the anchor: (20 - 10, 10 - 4) = (10, 6).
    const float sx = 2.0f, sy = 0.5f, kx = 0.25f, ky = -0.1f, px = 10.0f, py = 6.0f;
    Matrix3x3 expected;
    expected.m00 = sx * c - ky * sy * s;
    expected.m01 = kx * sx * c - sy * s;
    expected.m10 = sx * s + ky * sy * c;
    expected.m11 = sy * c + kx * sx * s;
    // The pivot maps onto position plus pivot, so the translation is what remains after the linear
    // part moves it, e.g. m02 = 100 + 10 - (m00 * 10 + m01 * 6).
    expected.m02 = 100 + px - (expected.m00 * px + expected.m01 * py);
    expected.m12 = 50 + py - (expected.m10 * px + expected.m11 * py);

    Matrix3x3 m;
    ASSERT_TRUE(settings.GetTransform(m));
    // A picture point v lands at localToParent * (v - anchor + frame offset).
    for (const auto& v : {KX2::Point_t<float>(0, 0), KX2::Point_t<float>(40, 20), KX2::Point_t<float>(7, -3)}) {
        float x = v.x, y = v.y;
        m.MapPoint(x, y);
        // For v = (0, 0) this is (-8.5, -6): the anchor (10, 4) is subtracted and the frame offset
        // (1.5, -2) is added before the matrix applies.
        float ex = v.x - 10 + 1.5f, ey = v.y - 4 - 2.0f;
        expected.MapPoint(ex, ey);
        EXPECT_NEAR(x, ex, 1e-3f);
        EXPECT_NEAR(y, ey, 1e-3f);
    }
    // The inverse undoes the forward matrix.
    const Matrix3x3 roundTrip = settings.GetLocalToParent() * settings.GetParentToLocal();
    EXPECT_NEAR(roundTrip.m00, 1, 1e-5f);
    EXPECT_NEAR(roundTrip.m01, 0, 1e-5f);
    EXPECT_NEAR(roundTrip.m02, 0, 1e-3f);
    EXPECT_NEAR(roundTrip.m12, 0, 1e-3f);
}

// An anchor offset with nothing else yields a pure translation of -5 from GetTransform.
// HasTransform does not count that shift and stays false.
TEST(GraphicsSettings, AnchorOffsetAloneIsATranslation) {
    GraphicsSettings settings;
    settings.SetAnchorPointXY(5, 0);
    Matrix3x3 m;
    ASSERT_TRUE(settings.GetTransform(m));
    EXPECT_EQ(m.m02, -5);
    EXPECT_FALSE(settings.HasTransform());
    settings.SetImageFrame(MakeFrame(8, 8, 5, 0));  // the frame offset cancels the anchor
    Matrix3x3 none;
    // The offset 5 minus the anchor 5 leaves no shift, so GetTransform returns false.
    EXPECT_FALSE(settings.GetTransform(none));
}

// CopySettings carries colour, blend mode, flip, scale, the untied pivot, flags and the same frame
// pointer.
TEST(GraphicsSettings, CopyAndResetSettings) {
    GraphicsSettings source;
    source.SetColor(KX2::Color(0.5f, 0.1f, 0.2f, 0.3f));
    source.SetBlendMode(KX2::kBlendMode_Additive);
    source.SetFlipVertical(true);
    source.SetScaleX(3);
    source.SetPivotPointXY(2, 2);
    source.SetFlag(KX2::kGraphicsFlag_RoundPos, true);
    source.SetImageFrame(MakeFrame(2, 2));

    GraphicsSettings copy;
    copy.CopySettings(source);
    EXPECT_EQ(copy.GetColor(), source.GetColor());
    EXPECT_EQ(copy.GetBlendMode(), KX2::kBlendMode_Additive);
    EXPECT_EQ(copy.GetFlip(), KX2::kFlip_Vertical);
    EXPECT_EQ(copy.GetScaleX(), 3);
    EXPECT_FALSE(copy.IsPivotTiedToAnchor());
    EXPECT_EQ(copy.GetImageFrame(), source.GetImageFrame());
    EXPECT_TRUE(copy.HasFlag(KX2::kGraphicsFlag_RoundPos));

    copy.SetAnchorPoint(AnchorPoint(KX2::kAnchorPoint_Center, 0, 0, false));
    copy.ResetSettings();
    // ResetSettings restores the default flag word, the same value a fresh GraphicsSettings keeps
    // when Setup ignores bad input below.
    EXPECT_EQ(copy.GetFlags(), 0x2400u);
    EXPECT_EQ(copy.GetScaleX(), 1);
    EXPECT_FALSE(copy.GetImageFrame());
    EXPECT_TRUE(copy.IsPivotTiedToAnchor());
    EXPECT_EQ(copy.GetAnchorPoint(), AnchorPoint(KX2::kAnchorPoint_TopLeft, 0, 0, false)) << "roundDown is kept";
}

using KX2Test::LuaTest;

// Load accepts a lower-case place name, an {x, y} array, or a table with x and y. A type key wins
// over a lone x, and keys match regardless of case, as rounddown shows. Numbers are read as a type
// index: 5.7 is accepted, while -3 and 12 are out of range. Anything refused, including 'Center'
// and a boolean, loads as the default AnchorPoint().
TEST_F(LuaTest, AnchorPointLoad) {
    struct Case {
        const char* desc;
        AnchorPoint expected;
    };
    const Case cases[] = {
        {"'center'", AnchorPoint(KX2::kAnchorPoint_Center, 0, 0)},
        {"{10, 20}", AnchorPoint(KX2::kAnchorPoint_Custom, 10, 20)},
        {"{x = 10, y = 20, roundDown = false}", AnchorPoint(KX2::kAnchorPoint_Custom, 10, 20, false)},
        {"{x = 10}", AnchorPoint()},
        {"{x = 10, type = 'bottom'}", AnchorPoint(KX2::kAnchorPoint_Bottom, 0, 0)},
        {"{type = 'right', rounddown = false}", AnchorPoint(KX2::kAnchorPoint_Right, 0, 0, false)},
        {"-3", AnchorPoint()},
        {"5.7", AnchorPoint(KX2::kAnchorPoint_Right, 0, 0)},
        {"12", AnchorPoint()},  // beyond the custom type: refused
        {"'Center'", AnchorPoint()},
        {"true", AnchorPoint()},
    };
    for (const Case& c : cases) {
        // Run evaluates the chunk and returns its single result as the value to load.
        EXPECT_EQ(AnchorPoint::Load(Run(std::string("return ") + c.desc)), c.expected) << c.desc;
    }
}

// Save writes a bare name for a named place with the default roundDown. It writes a table with
// type and roundDown when roundDown is false. For a custom point it writes x and y and leaves out
// a default roundDown.
TEST_F(LuaTest, AnchorPointSave) {
    struct Case {
        AnchorPoint point;
        const char* check;  // Lua that is true of the saved value
    };
    const Case cases[] = {
        {AnchorPoint(KX2::kAnchorPoint_Bottom, 3, 4), "return v == 'bottom'"},
        {AnchorPoint(KX2::kAnchorPoint_Bottom, 3, 4, false), "return v.type == 'bottom' and v.roundDown == false"},
        {AnchorPoint(KX2::kAnchorPoint_Custom, 3, 4), "return v.x == 3 and v.y == 4 and v.roundDown == nil"},
    };
    for (const Case& c : cases) {
        KX2::LuaVar value(m_Lua);
        AnchorPoint::Save(value, c.point);
        KX2::LuaVar holder = m_Lua->CreateTable();
        // The value is stored in a table so that the check script can reach it as self.v.
        holder["v"] = value;
        EXPECT_TRUE(holder.RunFromString(std::string("local v = self.v ") + c.check).ConvertToBool()) << c.check;
        // A named place comes back without its position, which is computed when applied.
        AnchorPoint expected = c.point;
        if (expected.type != KX2::kAnchorPoint_Custom) expected.x = expected.y = 0;
        EXPECT_EQ(AnchorPoint::Load(value), expected);
    }
}

// Setup reads rotation in degrees and keeps radians: 90 becomes π/2, stored as the float
// 1.5707964. Save converts back, to exactly 90.
TEST_F(LuaTest, SetupReadsDegreesAndSaveWritesThem) {
    GraphicsSettings settings;
    settings.Setup(Run("return {rotation = 90}"));
    EXPECT_EQ(settings.GetRotation(), 1.5707964f);
    KX2::LuaVar saved = m_Lua->CreateTable();
    settings.Save(saved);
    EXPECT_EQ(static_cast<double>(saved.RunFromString("return self.rotation")), 90.0);
}

// Save writes only keys that differ from a fresh GraphicsSettings. Equal scales are written as
// scale and a single axis as scaleX or scaleY. Alpha alone is written as alpha, but once a colour
// channel changes, alpha goes into the color table with only the changed channels. TextBuffer
// writes nothing because it is the default blend mode. Setting the anchor type also writes the
// pivot, since the pivot is tied.
TEST_F(LuaTest, SaveWritesOnlyWhatDiffersFromTheDefaults) {
    struct Case {
        void (*change)(GraphicsSettings&);
        const char* expected;  // the saved keys, sorted, with their values
    };
    const Case cases[] = {
        {[](GraphicsSettings&) {}, ""},
        {[](GraphicsSettings& s) { s.SetScale(2); }, "scale=2"},
        {[](GraphicsSettings& s) { s.SetScaleX(2); }, "scaleX=2"},
        {[](GraphicsSettings& s) { s.SetScaleY(0.5f); }, "scaleY=0.5"},
        {[](GraphicsSettings& s) { s.SetAlpha(0.5f); }, "alpha=0.5"},
        {[](GraphicsSettings& s) {
             s.SetAlpha(0.5f);
             s.SetColorRGB(KX2::Color(1, 0.5f, 1, 1));
         },
         "color={a=0.5,r=0.5}"},
        {[](GraphicsSettings& s) { s.SetBlendMode(KX2::kBlendMode_TextBuffer); }, ""},
        {[](GraphicsSettings& s) { s.SetBlendMode(KX2::kBlendMode_CopyColor); }, "blendMode=copy_color"},
        {[](GraphicsSettings& s) {
             s.SetFlipHorizontal(true);
             s.SetFlipVertical(true);
         },
         "flip=both"},
        {[](GraphicsSettings& s) {
             s.SetFlag(KX2::kGraphicsFlag_UseAlpha, false);
             s.SetFlag(KX2::kGraphicsFlag_ColorChildren, true);
             s.SetDrawMode(KX2::kDrawMode_Lines);
         },
         "colorChildren=true,draw=lines,useAlpha=false"},
        {[](GraphicsSettings& s) { s.SetAnchorPointType(KX2::kAnchorPoint_Center); },
         "anchorPoint=center,pivotPoint=center"},
    };
    // Sorts the keys, and the keys of any nested table, so that the joined text does not depend on
    // the order pairs walks them.
    const char* const dump =
        "local keys = {} for k in pairs(self) do keys[#keys + 1] = k end table.sort(keys) "
        "local function show(v) if type(v) ~= 'table' then return tostring(v) end "
        "  local inner = {} for k in pairs(v) do inner[#inner + 1] = k end table.sort(inner) "
        "  for i, k in ipairs(inner) do inner[i] = k .. '=' .. tostring(v[k]) end "
        "  return '{' .. table.concat(inner, ',') .. '}' end "
        "for i, k in ipairs(keys) do keys[i] = k .. '=' .. show(self[k]) end "
        "return table.concat(keys, ',')";
    for (const Case& c : cases) {
        GraphicsSettings settings;
        c.change(settings);
        KX2::LuaVar saved = m_Lua->CreateTable();
        settings.Save(saved);
        EXPECT_EQ(static_cast<std::string>(saved.RunFromString(dump)), c.expected);
    }
}

// Keys are matched regardless of case: skewy, scaley, blendmode, colorchildren and usealpha all
// load. color32 sets all four channels. The color table that follows starts from white and keeps
// only the alpha of color32.
TEST_F(LuaTest, SetupAndSaveRoundTrip) {
    GraphicsSettings original;
    original.Setup(Run(
        "return {color32 = 0x80FF0000, color = {r = 0.25}, anchorPoint = 'bottom', pivotPoint = {x = 3, y = 4},"
        " skewX = 0.5, skewy = -0.25, rotation = 45, scaleX = 2, scaley = 3, tileRect = {0, 0, 2, 1},"
        " flip = 'vertical', blendmode = 'multiply', draw = 'color', roundPos = true, alphaChildren = false,"
        " colorchildren = true, usealpha = false}"));
    EXPECT_FLOAT_EQ(original.GetAlpha(), 128.0f / 255.0f) << "color32 gives the alpha; color keeps it";
    EXPECT_FLOAT_EQ(original.GetColor().r, 0.25f);
    EXPECT_FLOAT_EQ(original.GetColor().g, 1.0f) << "color loads over white";
    EXPECT_EQ(original.GetTileRect(), KX2::RectF(0, 0, 2, 1));
    // The flag word reflects the four boolean keys. The copy below must match it bit for bit.
    EXPECT_EQ(original.GetFlags(), 0x8200u);

    KX2::LuaVar saved = m_Lua->CreateTable();
    original.Save(saved);
    GraphicsSettings copy;
    copy.Setup(saved);
    // The saved colour table holds the alpha too, but "color" sets only red, green and blue.
    EXPECT_EQ(copy.GetColor(), KX2::Color(1, 0.25f, 1, 1));
    EXPECT_EQ(copy.GetAnchorPoint(), original.GetAnchorPoint());
    EXPECT_EQ(copy.GetPivotPoint(), original.GetPivotPoint());
    EXPECT_FALSE(copy.IsPivotTiedToAnchor());
    EXPECT_EQ(copy.GetSkewX(), 0.5f);
    EXPECT_EQ(copy.GetSkewY(), -0.25f);
    EXPECT_FLOAT_EQ(copy.GetRotation(), original.GetRotation());
    EXPECT_EQ(copy.GetScaleX(), 2);
    EXPECT_EQ(copy.GetScaleY(), 3);
    EXPECT_EQ(copy.GetFlip(), KX2::kFlip_Vertical);
    EXPECT_EQ(copy.GetBlendMode(), KX2::kBlendMode_Multiply);
    EXPECT_EQ(copy.GetDrawMode(), KX2::kDrawMode_Color);
    EXPECT_EQ(copy.GetFlags(), original.GetFlags());
}

// Unknown names, a number where a name is expected, and wrong value types are skipped, so every
// value keeps its default.
TEST_F(LuaTest, SetupIgnoresUnlistedNamesAndWrongTypes) {
    GraphicsSettings settings;
    settings.Setup(Run("return {flip = 'sideways', blendMode = 'screen', draw = 7, alpha = '0.5', scale = {},"
                       " roundPos = 1, rotation = 'x'}"));
    EXPECT_EQ(settings.GetFlip(), 0);
    EXPECT_EQ(settings.GetBlendMode(), 0);
    EXPECT_EQ(settings.GetDrawMode(), 0);
    EXPECT_EQ(settings.GetAlpha(), 1.0f);
    EXPECT_EQ(settings.GetScaleX(), 1.0f);
    EXPECT_EQ(settings.GetFlags(), 0x2400u);
    EXPECT_EQ(settings.GetRotation(), 0.0f);

    KX2Test::ExpectReports reports;
    KX2::LuaVar notATable = Run("return 1");
    // Saving into a value that is not a table raises one report of the table check.
    settings.Save(notATable);
    EXPECT_EQ(reports.CountOf("desc.IsTable()"), 1u);
}

}  // namespace
