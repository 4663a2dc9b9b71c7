/*
 * Checks Dialog's dragging, command routing from components to a Lua handleCommand, show and hide
 * hooks, the screen cover, background painting, and building from property nodes, Lua descriptions
 * and the DataManager. Each test starts from the fixture's dialog, which already has an empty Lua
 * description so its component root exists, and which scripts see as d. Tests that install a
 * renderer or data manager on m_App remove it again before they end.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/framework/GameTree.h"
#include "engine/framework/Message.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/io/PropertyVector.h"
#include "engine/script/LuaTableRef.h"
#include "engine/sprite/Dialog.h"
#include "engine/sprite/DialogPainter.h"
#include "engine/sprite/Label.h"
#include "tests/sprite/SpriteFixture.h"
#include "tests/support/RecordingRenderer.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::ExpectReports;

// A sprite that sends its command when clicked.
class CommandSprite : public Sprite, public iGuiMethod {
public:
    // Clicking hands the sprite itself to ExecuteIfBound, so the tests see which bound handler
    // ran.
    void Click() { ExecuteIfBound(this); }
};

// Recognised by its address in the tests; its result is not checked.
int OwnHandler(BaseObject*, BaseObject*) { return 7; }

// d: a 100 x 50 dialog at (10, 10) in the script global "d".
class DialogTest : public KX2Test::SpriteTest {
protected:
    void SetUp() override {
        SpriteTest::SetUp();
        dialog = new Dialog;
        dialog->SetPosition(10.0f, 10.0f);
        dialog->SetSize(100.0f, 50.0f);
        // Described, as the factory does: the component root is linked.
        dialog->Setup(Run("return {}"));
        SetGlobal("d", dialog.get());
    }
    void TearDown() override {
        dialog = nullptr;
        SpriteTest::TearDown();
    }
    // Left-button mouse data at a screen point.
    static MouseMessageData At(float x, float y) { return MouseMessageData(x, y, MouseMessageData::kLeftButton); }

    SmartPtr<Dialog> dialog;
};

TEST_F(DialogTest, APressBecomesADragOnlyPastTheThreshold) {
    dialog->SetMovable(true);
    dialog->Show();
    // About 4.24 pixels is not yet a drag.
    EXPECT_TRUE(dialog->OnMouseLeftDown(At(50, 30)));
    // From (50, 30) to (53, 33) is sqrt(18) ≈ 4.24 pixels, below the threshold, so the state stays
    // pressed and the move is left unhandled.
    EXPECT_FALSE(dialog->OnMouseMove(At(53, 33)));
    EXPECT_EQ(dialog->GetDialogState(), Dialog::DIALOG_STATE_PRESSED);
    EXPECT_TRUE(dialog->IsChildrenInputActive());
    EXPECT_TRUE(dialog->OnMouseLeftUp(At(53, 33)));
    EXPECT_EQ(dialog->GetX(), 10.0f);

    // Past it the dialog follows the mouse, and its children get no input.
    EXPECT_TRUE(dialog->OnMouseLeftDown(At(50, 30)));
    // (54, 33) is 5 pixels away, past the threshold, so the press turns into a drag.
    EXPECT_FALSE(dialog->OnMouseMove(At(54, 33)));
    EXPECT_EQ(dialog->GetDialogState(), Dialog::DIALOG_STATE_DRAGGING);
    EXPECT_FALSE(dialog->IsChildrenInputActive());
    // The dialog moves by the mouse's offset from the press: (60, 40) - (50, 30) = (10, 10) takes
    // it from (10, 10) to (20, 20).
    EXPECT_FALSE(dialog->OnMouseMove(At(60, 40)));
    EXPECT_EQ(dialog->GetX(), 20.0f);
    EXPECT_EQ(dialog->GetY(), 20.0f);
    // A release ends a drag wherever it lands and gives input back to the children.
    EXPECT_TRUE(dialog->OnMouseLeftUp(At(300, 300)));
    EXPECT_TRUE(dialog->IsChildrenInputActive());
    EXPECT_EQ(dialog->GetDialogState(), Dialog::DIALOG_STATE_NONE);

    // A release over nothing after a press elsewhere is not the dialog's.
    EXPECT_FALSE(dialog->OnMouseLeftDown(At(500, 500)));
    EXPECT_FALSE(dialog->OnMouseLeftUp(At(30, 30)));
    EXPECT_TRUE(dialog->OnMouseLeftDown(At(30, 30)));
    EXPECT_FALSE(dialog->OnMouseLeftUp(At(500, 500)));
    // Without movable, a press is still taken but never enters the pressed state.
    dialog->SetMovable(false);
    EXPECT_TRUE(dialog->OnMouseLeftDown(At(30, 30)));
    EXPECT_EQ(dialog->GetDialogState(), Dialog::DIALOG_STATE_NONE);
}

TEST_F(DialogTest, ComponentCommandsReachTheDialogsHandleCommand) {
    // The handler records the command, whether self is d and whether a sender came, so the joined
    // string shows exactly which clicks reached it.
    Run("seen = {} function d.handleCommand(self, command, sender) "
        "seen[#seen + 1] = command .. '/' .. tostring(self == d) .. '/' .. tostring(sender ~= nil) end");
    SmartPtr<GameNode> panel(new GameNode("panel"));
    SmartPtr<CommandSprite> nested(new CommandSprite);
    nested->SetCommand("open");
    SmartPtr<CommandSprite> named(new CommandSprite);
    named->SetName("close");
    SmartPtr<CommandSprite> anonymous(new CommandSprite);
    SmartPtr<CommandSprite> own(new CommandSprite);
    own->SetMethod(&OwnHandler);
    GameTree::LinkNodeUnder(panel.get(), nested.get());
    GameTree::LinkNodeUnder(nested.get(), named.get());
    GameTree::LinkNodeUnder(panel.get(), anonymous.get());
    GameTree::LinkNodeUnder(panel.get(), own.get());
    // After this, panel sits under the component root, and named, two levels down under nested, is
    // reached as well.
    dialog->AddComponent(panel.get(), true);
    EXPECT_EQ(panel->GetParent(), dialog->GetComponents());
    for (CommandSprite* sprite : {nested.get(), named.get(), anonymous.get(), own.get()}) sprite->Click();
    // A sprite without a command sends its name, one with neither sends an empty string, and own
    // keeps its own method and never reaches handleCommand.
    EXPECT_EQ(static_cast<std::string>(Run("return table.concat(seen, ',')")), "open/true/true,close/true/true,/true/true");
    EXPECT_EQ(own->GetMethod(), &OwnHandler);
    EXPECT_EQ(own->GetTargetObject(), nullptr);

    // Bound by name, the component keeps its target unless one is given.
    dialog->BindMethodByName("close", &OwnHandler);
    EXPECT_EQ(named->GetMethod(), &OwnHandler);
    EXPECT_EQ(named->GetTargetObject(), dialog.get());
    ExpectReports reports;
    // Binding a name no component has is reported once.
    dialog->BindComponentByName("missing", dialog.get(), &OwnHandler);
    EXPECT_EQ(reports.CountOf("component != 0"), 1u);
    // A sender that is a plain GameNode rather than a sprite is reported.
    Dialog::HandleCommand_Callback(dialog.get(), panel.get());
    EXPECT_EQ(reports.CountOf("actionSprite"), 1u);
}

TEST_F(DialogTest, ScriptsAddComponentsAndHearShowAndHide) {
    SmartPtr<Sprite> sprite = NewSprite(0, 0, 5, 5);
    SetGlobal("s", sprite.get());
    // onShow and onHide are looked up on the dialog's Lua table, and each runs once below.
    Run("shown = 0 hidden = 0 function d.onShow(self) shown = shown + 1 end "
        "function d.onHide(self) hidden = hidden + 1 end d:addComponent(s)");
    EXPECT_EQ(sprite->GetParent(), dialog->GetComponents());
    // A dialog not yet shown keeps its children from input.
    EXPECT_FALSE(dialog->IsChildrenInputActive());
    dialog->Show();
    EXPECT_TRUE(dialog->IsChildrenInputActive());
    dialog->Hide();
    EXPECT_FALSE(dialog->IsChildrenInputActive());
    EXPECT_EQ(static_cast<std::string>(Run("return shown .. hidden")), "11");
    // Each wrong call raises a Lua error that names the bad argument.
    const std::pair<const char*, const char*> errors[] = {
        {"d.addComponent(s, s)", "bad argument #1 to 'addComponent' (not a Dialog)"},
        {"d.addComponent(d, 5)", "bad argument #2 to 'addComponent' (table expected, got number)"},
        {"d.addComponent(d, {})", "bad argument #2 to 'addComponent' (not a C++ object)"},
    };
    for (const auto& c : errors) {
        const std::string error = ErrorOf(c.first);
        EXPECT_NE(error.find(c.second), std::string::npos) << c.first << " gave " << error;
    }
}

TEST_F(DialogTest, TheCoverTakesTheDialogsAlphaToo) {
    const auto renderer = KX2Test::RecordingRenderer::Create();
    Graphics& graphics = *renderer->GetMainGraphics();
    // The cover's alpha 0.5 is multiplied by the dialog's alpha 0.5, giving 0.25, which is 0x40 in
    // the vertex colour.
    dialog->Setup(Run("return {coverColor = {a = 0.5, r = 0, g = 0, b = 0}, alpha = 0.5}"));
    graphics.BeginBatch();
    dialog->Render(graphics);
    graphics.EndBatch();
    // The dialog has no background, so the cover is the only draw.
    ASSERT_EQ(renderer->m_Drawn.size(), 1u);
    const std::vector<Vertex>& cover = renderer->m_Drawn[0].vertices;
    EXPECT_EQ(cover[0].color, 0x40000000u);
    // The corners expected here put the cover over the 800 x 600 screen, shifted by half a pixel.
    EXPECT_EQ(cover[0].x, -0.5f);
    EXPECT_EQ(cover[2].x, 799.5f);
    EXPECT_EQ(cover[2].y, 599.5f);
}

TEST_F(DialogTest, TheBackgroundFollowsTheWholeSizeAndIsPaintedWhenDirty) {
    const auto renderer = KX2Test::RecordingRenderer::Create();
    renderer->SetRenderTarget(renderer->GetMainRenderTarget());
    m_App->SetRenderer(renderer);
    const auto painter = boost::make_shared<DialogPainter>();
    painter->Setup(Run("return {centerColor = 0xFF336699}"));
    // Autosize is off so the fractional size set next stays as given.
    dialog->SetAutoSize(false);
    dialog->SetSize(100.5f, 50.5f);
    dialog->SetPainter(painter);
    dialog->Update();
    ASSERT_TRUE(dialog->GetImage());
    const boost::shared_ptr<Image> background = dialog->GetImage();
    // 100.5 x 50.5 is truncated to a 100 x 50 background.
    EXPECT_EQ(background->GetFirstFrame()->GetWidth(), 100);
    EXPECT_EQ(background->GetFirstFrame()->GetHeight(), 50);
    EXPECT_FALSE(painter->IsDirty());
    const auto* pixels = dynamic_cast<KX2Test::MemoryImageData*>(background->GetFirstFrame()->GetImageData().get());
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->Pixel(99, 49), 0xFF336699u);
    // The same whole-pixel size keeps the background instead of making a new one.
    dialog->Update();
    EXPECT_EQ(dialog->GetImage(), background) << "a size of 100.5 keeps its 100-pixel background";

    // Drawn into as a render target when not made in software.
    dialog->SetSoftware(false);
    dialog->SetSize(40.0f, 30.0f);
    renderer->TakeCalls();
    dialog->Update();
    EXPECT_NE(dialog->GetImage(), background);
    EXPECT_FALSE(painter->IsDirty());
    const std::vector<std::string> calls = renderer->TakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "clear 00000000"), calls.end());

    // Nothing to make at a size below one pixel; a broken image is reported.
    dialog->SetImage(boost::shared_ptr<Image>());
    // Width 0.5 truncates to zero pixels, so no image is made.
    dialog->SetSize(0.5f, 30.0f);
    dialog->Update();
    EXPECT_FALSE(dialog->GetImage());
    dialog->SetImage(MakeImage(1, 0, 4));
    ExpectReports reports;
    dialog->Update();
    EXPECT_EQ(reports.Count(), 1u);
    m_App->SetRenderer(boost::shared_ptr<Renderer>());
}

TEST_F(DialogTest, PropertiesBuildComponentsAndThePainter) {
    // With minwidth and minheight but no width or height, the dialog takes 60 x 20 as its size.
    auto node = Node({{"movable", "true"}, {"minwidth", "60"}, {"minheight", "20"}, {"autocenter", "true"}}, "Dialog");
    const auto components = node->AddVector("components");
    components->AddNode("ok", "Sprite")->AddPropertyValue(new PropertyValue("name", "ok", true));
    components->AddNode("cancel", "Sprite")->AddPropertyValue(new PropertyValue("name", "cancel", true));
    node->AddNode("painter", "DialogPainter")->AddPropertyValue(new PropertyValue("centeralpha", "0.5", true));
    SmartPtr<Dialog> built(new Dialog);
    built->SetProperties(node.get());
    EXPECT_TRUE(built->IsMovable());
    EXPECT_TRUE(built->GetAutoCenter());
    ASSERT_TRUE(built->GetPainter());
    EXPECT_EQ(built->GetWidth(), 60.0f);
    EXPECT_EQ(built->GetHeight(), 20.0f);
    EXPECT_EQ(built->GetComponents()->GetParent(), built.get());
    ASSERT_NE(built->GetChild("cancel", true), nullptr);
    // Components are created in the vector's order, so ok comes first.
    EXPECT_EQ(built->GetComponents()->GetFirstChild()->GetName(), "ok");

    ExpectReports reports;
    // Width given together with minwidth is reported against the minwidth check.
    built->SetProperties(Node({{"width", "30"}, {"minwidth", "10"}}, "Dialog").get());
    EXPECT_EQ(reports.CountOf("!node->HasProperty(PROP_MINWIDTH)"), 1u);
    // With a painter as well, height next to minheight is reported against the height check.
    auto painted = Node({{"height", "30"}, {"minwidth", "10"}, {"minheight", "10"}}, "Dialog");
    painted->AddNode("painter", "DialogPainter");
    built->SetProperties(painted.get());
    EXPECT_EQ(reports.CountOf("!node->HasProperty(PROP_HEIGHT)"), 1u);
}

TEST_F(DialogTest, DescriptionsAndSave) {
    // A dialog left at its defaults writes none of these keys.
    LuaVar plain(m_Lua);
    dialog->Save(plain);
    for (const char* key : {"autoCenter", "autoEnlarge", "software", "coverColor"}) {
        EXPECT_TRUE(plain[key].GetTypeString() == "nil") << key;
    }
    dialog->Setup(Run("return {autoCenter = true, autoEnlarge = false, software = false, background = 'gui:sky',"
                      " coverColor = 0x80000000, components = {{name = 'a'}, {name = 'b', class = 'Label'}},"
                      " painter = {class = 'DialogPainter', centerAlpha = 0.25}}"));
    EXPECT_TRUE(dialog->GetAutoCenter());
    EXPECT_FALSE(dialog->GetAutoEnlarge());
    EXPECT_FALSE(dialog->IsSoftware());
    EXPECT_EQ(dialog->GetCoverColor(), Color(128 / 255.0f, 0.0f, 0.0f, 0.0f));
    // The background name is kept on the Lua side under __background.
    EXPECT_EQ(static_cast<std::string>(Run("return d.__background")), "gui:sky");
    ASSERT_NE(dialog->GetChild("b", true), nullptr);
    EXPECT_NE(dynamic_cast<Label*>(dialog->GetChild("b", true)), nullptr);
    ASSERT_TRUE(dialog->GetPainter());
    LuaVar saved(m_Lua);
    dialog->Save(saved);
    EXPECT_TRUE(static_cast<bool>(saved["autoCenter"]));
    EXPECT_FALSE(static_cast<bool>(saved["autoEnlarge"]));
    EXPECT_FALSE(static_cast<bool>(saved["software"]));
    EXPECT_TRUE(saved["coverColor"].IsTable());

    // A painter handed over as a box must be a painter.
    const auto painter = boost::make_shared<DialogPainter>();
    // A painter may arrive as light userdata pointing at a DialogPainter.
    lua_pushlightuserdata(L(), painter.get());
    lua_setglobal(L(), "boxed");
    dialog->Setup(Run("return {painter = boxed}"));
    EXPECT_EQ(dialog->GetPainter(), painter);
    ExpectReports reports;
    // A boxed Dialog is no painter: it is reported and the painter set before stays.
    dialog->Setup(Run("return {painter = d}"));
    EXPECT_EQ(reports.CountOf("usable"), 1u);
    EXPECT_EQ(dialog->GetPainter(), painter);
    dialog->Setup(Run("return {painter = null}"));
    EXPECT_FALSE(dialog->GetPainter());
}

TEST_F(DialogTest, TheDataManagerBuildsNamedDialogs) {
    WriteScript("dialogs.xml", "<root><Node id=\"dialogs\"><Dialog id=\"MENU\" x=\"5\" name=\"menu\"/>"
                               "<Sprite id=\"PLAIN\"/></Node></root>");
    // Dialog nodes are built through the factory registered here for the Dialog class.
    m_App->GetObjectFactory()->SetFactory("Dialog", boost::shared_ptr<Factory>(new Dialog::_Factory({})));
    const auto data = boost::make_shared<DataManager>(m_App->GetObjectFactory());
    m_App->SetDataManager(data);
    data->AddDataFile("dialogs.xml");
    data->Reload();
    const SmartPtr<Dialog> menu = data->CreateDialog("MENU");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->GetX(), 5.0f);
    EXPECT_EQ(menu->GetName(), "menu");
    ExpectReports reports;
    // An unknown id gives nothing and one report. PLAIN exists but is a Sprite, so it is refused
    // with a second report.
    EXPECT_FALSE(data->CreateDialog("MISSING"));
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_FALSE(data->CreateDialog("PLAIN"));
    EXPECT_EQ(reports.Count(), 2u);
    m_App->SetDataManager(boost::shared_ptr<DataManager>());
}

}  // namespace
}  // namespace KX2
