// The developer console (commands, material swaps, node paths), its hold-to-open trigger on a 3D
// collider, and the statistics overlay.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "app/overlays/DebugOverlayGate.h"
#include "assets/AssetLoader.h"
#include "assets/AssetManager.h"
#include "engine/gui/Gui.h"
#include "engine/physics/Collider.h"
#include "engine/player/Player.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Time.h"
#include "engine/scene/Lifecycle.h"
#include "engine/ui/Canvas.h"
#include "ui/widgets/PerformanceAnalyzer.h"

using namespace uitest;
using vantor::app::DebugOverlayGate;
using vantor::ui::PerformanceAnalyzer;
using vantor::ui::PerformanceAnalyzerTrigger;
using vantor::ui::PerformanceStatistics;

namespace {

// Records the clean-ups asked for; everything else is never used here.
class RefreshLoader : public vantor::assets::AssetLoader {
public:
    std::vector<bool> refreshes;
    bool IsExist(const std::string&, const TypeInfo*) override { return false; }
    bool LoadScene(const std::string&) override { return true; }
    bool UnloadScene(const std::string&) override { return true; }

protected:
    Object* LoadImpl(const std::string&, const TypeInfo*) override { return nullptr; }
    Routine LoadAsyncImpl(vantor::assets::AssetHandle::Ptr) override { co_return; }
    void UnloadImpl(const std::string&) override {}
    Routine LoadSceneAsyncImpl(vantor::assets::AssetSceneHandle::Ptr c) override {
        c->Complete();
        co_return;
    }
    Routine UnloadSceneAsyncImpl(vantor::assets::AssetSceneHandle::Ptr c) override {
        c->Complete();
        co_return;
    }
    Routine RefreshAsyncImpl(vantor::CoreFoundation::YieldHandle::Ptr, bool deep) override {
        refreshes.push_back(deep);
        co_return;
    }
};

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = Time::UseManualClock();
        // The console works only with debug tools on: as a debug build, whatever this tree's build.
        DebugOverlayGate::debugBuild() = true;
        Console::StartCapture();
        canvas = ScreenCanvas(1000, 500);
        canvas->AddComponent<CanvasScaler>();
    }
    void TearDown() override {
        vantor::assets::AssetManager::SetLoader(nullptr);
        Console::StopCapture();
    }
    void Frames(int n = 1, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) {
            clock->Advance(dt);
            player.RunFrame();
        }
    }
    PerformanceAnalyzer* Open() {
        auto* c = canvas->AddComponent<PerformanceAnalyzer>();
        Frames(1);
        return c;
    }
    static int Logged(const std::string& m) {
        int n = 0;
        for (auto& e : Console::Captured()) n += e.message.find(m) != std::string::npos;
        return n;
    }
    std::shared_ptr<ManualClock> clock;
    Player player;
    GameObject* canvas = nullptr;
};

TEST_F(ConsoleTest, CommandLinesParseRunAndReport) {
    auto loader = std::make_shared<RefreshLoader>();
    vantor::assets::AssetManager::SetLoader(loader);
    PerformanceAnalyzer* c = Open();
    struct Case {
        const char* line;
        const char* logged;  // the log's new text ("" for none)
    };
    const Case cases[] = {
        {"gc(deep)", "Asset clean-up started (deep).\n"},
        {"gc()", "Asset clean-up started.\n"},
        {"gc", "The command format error: gc\n"},
        {"x)(", "The command format error: x)(\n"},
        {"nope(1)", "Unrecognized command: nope(1)\n"},
        {"WireFrame()", "Can not found main camera.\n"},  // recognised: names are case-insensitive
        {"ui()", "Can not found ui main camera.\n"},  // no boot node
        {"active(Nowhere/Else)", "Can not found the path object: Nowhere/Else\n"},
        {"active ( A/B )", "Can not found the path object: ( A/B )\n"},  // a space before "(": all after it
        {"opaque(other)", "Usage: opaque(shader) swaps the shaders or back, opaque(active) shows or hides them\n"},
    };
    for (const Case& k : cases) {
        c->commandLog.clear();
        c->RunCommandLine(k.line);
        EXPECT_EQ(c->commandLog, k.logged) << k.line;
        EXPECT_EQ(c->inputCommand, "") << k.line;
    }
    EXPECT_EQ(loader->refreshes, (std::vector<bool>{true, false}));

    c->RunCommandLine("cls()");
    EXPECT_EQ(c->commandLog, "");
}

TEST_F(ConsoleTest, TheFieldTheButtonAndTheLogAreDrawnAndDriven) {
    PerformanceAnalyzer* c = Open();
    const GuiControl* field = Gui::FindField(PerformanceAnalyzer::kFieldName);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->rect, Rect(10, 10, 200, 25));
    const GuiControl* ok = Gui::Find(GuiControlKind::Button, "OK");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->rect, Rect(10, 45, 200, 40));
    EXPECT_EQ(Gui::Find(GuiControlKind::ScrollView, ""), nullptr);  // no log yet

    // "@" keeps the line in the field; OK with it runs it again; Return in the field runs too.
    Gui::Type(PerformanceAnalyzer::kFieldName, "@nope()");
    Frames(1);
    Gui::Press("OK");
    Frames(1);
    EXPECT_EQ(c->commandLog, "Unrecognized command: nope()\n");
    EXPECT_EQ(c->inputCommand, "@nope()");
    Gui::PressKey(KeyCode::Return);
    Frames(1);
    EXPECT_EQ(c->commandLog, "Unrecognized command: nope()\nUnrecognized command: nope()\n");
    Gui::Type(PerformanceAnalyzer::kFieldName, "again()");
    Gui::PressKey(KeyCode::Return);
    Frames(1);
    EXPECT_EQ(c->inputCommand, "");
    // Return with the focus elsewhere does nothing.
    Gui::Type(PerformanceAnalyzer::kFieldName, "cls()");
    Frames(1);
    Gui::FocusControl("");
    Gui::PressKey(KeyCode::Return);
    Frames(1);
    EXPECT_NE(c->commandLog, "");

    // A long log stays scrolled to the bottom.
    for (int i = 0; i < 40; ++i) c->AddLog("line " + std::to_string(i));
    Frames(2);
    const GuiControl* box = Gui::Find(GuiControlKind::Box, "");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->rect, Rect(10, 95, 400, 150));
    const GuiControl* view = Gui::Find(GuiControlKind::ScrollView, "");
    ASSERT_NE(view, nullptr);
    const GuiControl* label = Gui::Find(GuiControlKind::Label, c->commandLog);
    ASSERT_NE(label, nullptr);
    EXPECT_GT(view->scroll.y, 0);
    EXPECT_FLOAT_EQ(label->rect.y + label->rect.height, view->rect.y + view->rect.height);  // its end in view

    // Closing destroys the component; its child panel goes with it.
    ASSERT_NE(canvas->transform()->Find("PerformanceAnalyzer"), nullptr);
    EXPECT_NE(canvas->transform()->Find("PerformanceAnalyzer/RaycastMask"), nullptr);
    c->RunCommandLine("Quit()");
    Frames(2);
    EXPECT_EQ(canvas->GetComponent<PerformanceAnalyzer>(), nullptr);
    EXPECT_EQ(canvas->transform()->Find("PerformanceAnalyzer"), nullptr);
    EXPECT_EQ(Gui::FindField(PerformanceAnalyzer::kFieldName), nullptr);
}

TEST_F(ConsoleTest, MaterialSwapsActOnSharedMaterialsOfEveryRendererAndSkipDestroyedOnes) {
    auto lit = Shader::Parse("shader Test/Lit\ntag RenderType Opaque\npass Forward\n", "lit.shader");
    auto derived = Shader::Parse("shader Test/Derived\nfallback Test/Lit\npass Forward\n", "derived.shader");
    auto glass = Shader::Parse("shader Test/Glass\ntag RenderType Transparent\npass Forward\n", "glass.shader");
    auto blend = Shader::Parse("shader Quorvane/Unlit/Blend\npass Forward\n", "blend.shader");
    auto opaqueMat = std::make_unique<Material>(lit.get());
    auto derivedMat = std::make_unique<Material>(derived.get());  // Opaque through its fallback
    auto glassMat = std::make_unique<Material>(glass.get());
    auto node = [](const char* name, Material* m, bool active = true) {
        GameObject* g = GameObject::Create(name);
        g->AddComponent<MeshFilter>()->set_sharedMesh(Mesh::Cube());
        g->AddComponent<MeshRenderer>()->set_sharedMaterial(m);
        g->SetActive(active);
        return g;
    };
    GameObject* a = node("A", opaqueMat.get());
    GameObject* b = node("B", opaqueMat.get(), false);  // inactive: still swapped
    GameObject* d = node("D", derivedMat.get());
    GameObject* g = node("G", glassMat.get());
    PerformanceAnalyzer* c = Open();

    c->RunCommandLine("opaque(shader)");
    EXPECT_EQ(opaqueMat->shader(), blend.get());
    EXPECT_EQ(derivedMat->shader(), blend.get());
    EXPECT_EQ(glassMat->shader(), glass.get());
    EXPECT_EQ(c->opaqueShaderMap.size(), 2u);
    c->RunCommandLine("opaque(shader)");
    EXPECT_EQ(opaqueMat->shader(), lit.get());
    EXPECT_EQ(derivedMat->shader(), derived.get());
    EXPECT_TRUE(c->opaqueShaderMap.empty());

    // A material destroyed while swapped is skipped on the way back.
    c->RunCommandLine("opaque(shader)");
    DestroyImmediate(d);
    derivedMat.reset();
    c->RunCommandLine("opaque(shader)");
    EXPECT_EQ(opaqueMat->shader(), lit.get());

    // active: first shows, then hides the type's renderers' nodes.
    c->RunCommandLine("opaque(active)");
    EXPECT_TRUE(a->activeSelf());
    EXPECT_TRUE(b->activeSelf());
    c->RunCommandLine("opaque(active)");
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
    EXPECT_TRUE(g->activeSelf());

    // Without the flat shader loaded nothing is swapped.
    c->commandLog.clear();
    c->RunCommandLine("transparent(shader)");
    EXPECT_EQ(c->commandLog, "Can not found the shader: Quorvane/Unlit/Opaque\n");
    EXPECT_EQ(glassMat->shader(), glass.get());
}

TEST_F(ConsoleTest, ActiveTogglesTheFirstNodeMatchingThePathInAnyCase) {
    GameObject* root = GameObject::Create("UIRoot");
    GameObject* empty = Node("Panel", root);  // matches "Panel" but has no "Item": the search goes on
    GameObject* second = Node("panel", root);
    GameObject* item = Node("Item", second);
    PerformanceAnalyzer* c = Open();
    c->RunCommandLine("active(uiroot/PANEL)");
    EXPECT_FALSE(empty->activeSelf());
    EXPECT_TRUE(second->activeSelf());
    c->RunCommandLine("active(UIRoot/Panel/item)");
    EXPECT_FALSE(item->activeSelf());
    c->RunCommandLine("active(UIRoot/Panel/Item)");
    EXPECT_TRUE(item->activeSelf());
}

TEST_F(ConsoleTest, TheHoldOnTheTriggerToggesTheConsoleOnlyWithDebugTools) {
    GameObject* camNode = GameObject::Create("Main");
    camNode->set_tag("MainCamera");
    camNode->transform()->set_position({0, 0, -10});
    camNode->AddComponent<Camera>();
    GameObject* trig = GameObject::Create("Trigger");
    trig->AddComponent<BoxCollider>();
    auto* t = trig->AddComponent<PerformanceAnalyzerTrigger>();
    Vector2 centre(500, 250);
    auto hold = [&](float seconds) {
        Input::InjectFrame(0, {InputEvent::TouchAt(0, TouchPhase::Began, centre)});
        Frames(1, 0.1f);
        for (float held = 0.1f; held < seconds - 1e-4f; held += 0.1f) {
            Input::InjectFrame(0, {InputEvent::TouchAt(0, TouchPhase::Stationary, centre)});
            Frames(1, 0.1f);
        }
        Input::InjectFrame(0, {InputEvent::TouchAt(0, TouchPhase::Ended, centre)});
        Frames(1, 0.1f);
    };
    hold(2.5f);
    EXPECT_EQ(canvas->GetComponent<PerformanceAnalyzer>(), nullptr);
    EXPECT_FALSE(t->isPress);
    hold(3.0f);
    EXPECT_NE(canvas->GetComponent<PerformanceAnalyzer>(), nullptr);
    hold(3.0f);
    EXPECT_EQ(canvas->GetComponent<PerformanceAnalyzer>(), nullptr);

    // A release build without the argument: the hold does nothing, and a console added anyway closes.
    DebugOverlayGate::debugBuild() = false;
    DebugOverlayGate::readAppArg() = [](const std::string&) { return std::string(); };
    hold(3.5f);
    EXPECT_EQ(canvas->GetComponent<PerformanceAnalyzer>(), nullptr);
    EXPECT_EQ(t->elapseTime, 0);
    canvas->AddComponent<PerformanceAnalyzer>();
    Frames(1);
    EXPECT_EQ(canvas->GetComponent<PerformanceAnalyzer>(), nullptr);

    // With DebugTools=1 it works again.
    DebugOverlayGate::readAppArg() = [](const std::string& k) { return k == "DebugTools" ? "1" : ""; };
    hold(3.0f);
    EXPECT_NE(canvas->GetComponent<PerformanceAnalyzer>(), nullptr);

    // The mouse works as a finger; moved off the collider the time stops, and the release off it
    // still ends the press.
    Input::InjectFrame(0, {InputEvent::MouseMove(centre), InputEvent::MouseButton(0, true)});
    Frames(1, 0.1f);
    EXPECT_TRUE(t->isPress);
    Frames(20, 0.1f);
    Input::InjectFrame(0, {InputEvent::MouseMove({5, 5})});
    Frames(15, 0.1f);
    EXPECT_NEAR(t->elapseTime, 2.1f, 1e-3);  // 21 frames over it, the press frame included
    Input::InjectFrame(0, {InputEvent::MouseButton(0, false)});
    Frames(1, 0.1f);
    EXPECT_FALSE(t->isPress);
    EXPECT_NE(canvas->GetComponent<PerformanceAnalyzer>(), nullptr);

    // No canvas scaler: an error, no console.
    DestroyImmediate(canvas->GetComponent<PerformanceAnalyzer>());
    DestroyImmediate(canvas->GetComponent<CanvasScaler>());
    PerformanceAnalyzerTrigger::Toggle();
    EXPECT_EQ(Logged("Can not found out CanvasScaler component."), 1);
    EXPECT_EQ(canvas->GetComponent<PerformanceAnalyzer>(), nullptr);
}

TEST_F(ConsoleTest, StatisticsAverageTheirSamplesAndDrawTheirPanel) {
    GameObject* boot = GameObject::Create("Boot");
    auto* s = boot->AddComponent<PerformanceStatistics>();
    for (int i = 0; i < 10; ++i) s->Sample(60.7f);
    EXPECT_EQ(s->lastFPS, 60);
    EXPECT_EQ(s->lastAverageValue, 60);  // over the 10 taken, not the 50 slots
    EXPECT_EQ(s->fpsContent, "FPS: 60 [16.47 MS]\nAVG: 60 [16.67 MS]");
    EXPECT_EQ(s->memContent.rfind("HEAP: ", 0), 0u);
    EXPECT_NE(s->memContent.find("\nALLOC: "), std::string::npos);
    EXPECT_NE(s->memContent.find("\nTOTAL: "), std::string::npos);
    s->Sample(30);
    EXPECT_EQ(s->lastAverageValue, 57);  // (600 + 30) / 11

    // A running mean with no slots; a zero rate gives no division by zero.
    auto* m = GameObject::Create("Other")->AddComponent<PerformanceStatistics>();
    m->averageSamples = 0;
    m->Sample(10);
    m->Sample(20);
    EXPECT_EQ(m->lastAverageValue, 15);
    m->Sample(0);
    EXPECT_EQ(m->lastMillisecondsValue, 0);
    DestroyImmediate(m->gameObject());

    // The routine: every 0.5 s of game time, from the frames counted; without a ping source the
    // panel is 99 high at the bottom left.
    Frames(6, 0.1f);
    EXPECT_EQ(s->lastFPS, 10);
    const GuiControl* box = Gui::Find(GuiControlKind::Box, "");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->rect, Rect(5, 500 - 99 - 2.5f, 160, 99));
    const GuiControl* fps = Gui::Find(GuiControlKind::Label, s->fpsContent);
    ASSERT_NE(fps, nullptr);
    EXPECT_EQ(fps->style.fontSize, 14);
    EXPECT_TRUE(fps->style.bold);
    EXPECT_EQ(fps->style.textColor, Color(0, 1, 0, 1));
    EXPECT_EQ(fps->rect.x, 15);

    // With a ping source: the ping text when it changes, a 117 panel.
    int ping = 42;
    PerformanceStatistics::SetPingSource([&]() -> std::optional<int> { return ping; });
    Frames(5, 0.1f);
    EXPECT_EQ(s->pingContent, "\nPing: 42");
    EXPECT_EQ(s->lastPing, 42);
    box = Gui::Find(GuiControlKind::Box, "");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->rect.height, 117);

    s->set_enabled(false);
    int samples = s->currentAverageSamples;
    s->set_enabled(true);
    EXPECT_EQ(s->currentAverageSamples, samples);  // kept across disable and enable
    PerformanceStatistics::SetPingSource(nullptr);
}

}  // namespace
