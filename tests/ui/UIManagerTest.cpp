// The UI manager's panel copies under its panel root, its UI-point mapping, a panel's batch and
// tween handles, and the two layout components' rects.
#include <map>
#include <memory>

#include "UiFixture.h"
#include "assets/AssetLoader.h"
#include "assets/AssetManager.h"
#include "engine/assets/TextAsset.h"
#include "engine/player/Player.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Time.h"
#include "engine/ui/Image.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Routine.h"
#include "engine/tween/Tween.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Canvas.h"
#include "ui/panels/UIManager.h"
#include "ui/panels/UIPanel.h"

using namespace uitest;
using vantor::ui::UIManager;
using vantor::ui::UIPanel;

namespace {

// Templates by name, each async load a frame long; the test owns them.
class TemplateLoader : public vantor::assets::AssetLoader {
public:
    // Raw pointers: the loader frees nothing, so an asset put here has to outlive the loads that
    // use it.
    std::map<std::string, Object*> assets;
    bool IsExist(const std::string& name, const TypeInfo*) override { return assets.count(name) > 0; }
    bool LoadScene(const std::string&) override { return true; }
    bool UnloadScene(const std::string&) override { return true; }

protected:
    Object* LoadImpl(const std::string& name, const TypeInfo*) override {
        // An unknown name gives null, which is how the tests stage a missing asset.
        auto it = assets.find(name);
        return it == assets.end() ? nullptr : it->second;
    }
    // The handle is taken by value so that the coroutine keeps it alive across the wait. The name
    // is looked up after the wait, so the map counts as it stands a frame later.
    Routine LoadAsyncImpl(vantor::assets::AssetHandle::Ptr context) override {
        co_await Next();
        auto it = assets.find(context->Name());
        // A missing name completes the handle too, with a null object, so whoever waits on it is
        // not left hanging.
        context->Complete({Variant(it == assets.end() ? nullptr : static_cast<const Object*>(it->second))});
    }
    void UnloadImpl(const std::string&) override {}
    Routine LoadSceneAsyncImpl(vantor::assets::AssetSceneHandle::Ptr context) override {
        // Scene loads complete without waiting a frame; the co_return is what makes this function
        // a coroutine.
        context->Complete();
        co_return;
    }
    Routine UnloadSceneAsyncImpl(vantor::assets::AssetSceneHandle::Ptr context) override {
        context->Complete();
        co_return;
    }
};

// Runs the manager against a hand-driven clock, a captured console and the loader above. Each test
// starts with a root that already carries a woken manager and with one panel template to load.
class UIManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = Time::UseManualClock();
        Console::StartCapture();
        loader = std::make_shared<TemplateLoader>();
        vantor::assets::AssetManager::SetLoader(loader);
        vantor::assets::AssetManager::SetLoadConcurrency(8);
        // The asset manager is updated from the player's input hook, so running frames is what
        // moves queued loads on.
        player.onInput = [] { vantor::assets::AssetManager::Update(); };
        Screen::SetResolution(1280, 720);
        root = Node("UIRoot", nullptr, {1280, 720});
        manager = root->AddComponent<UIManager>();
        panelTemplate = Node("LoginTemplate");
        // The template is inactive, so panels copied from it start inactive as well. Tests that
        // need a woken panel activate it themselves.
        panelTemplate->SetActive(false);
        loader->assets["Prefabs/UI/Panel/Login"] = panelTemplate;
    }
    void TearDown() override {
        // Routines stop before the loader is taken away, so no half-finished load resumes after
        // that.
        RoutineScheduler::Main().StopEverything();
        vantor::assets::AssetManager::SetLoader(nullptr);
        Console::StopCapture();
        Time::UseManualClock();
    }
    // Each frame is 0.1 s long. The clock moves first, so the frame already sees the new time.
    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) {
            clock->Advance(0.1);
            player.RunFrame();
        }
    }
    // Counts the captured messages that contain the text; a message counts once however often the
    // text occurs in it.
    static int Logged(const std::string& m) {
        int n = 0;
        for (auto& e : Console::Captured()) n += e.message.find(m) != std::string::npos;
        return n;
    }
    std::shared_ptr<ManualClock> clock;
    Player player;
    std::shared_ptr<TemplateLoader> loader;
    GameObject* root = nullptr;
    UIManager* manager = nullptr;
    GameObject* panelTemplate = nullptr;
};

TEST_F(UIManagerTest, WakeMakesTheStretchedPanelRootOrKeepsTheOneThere) {
    Transform* panels = UIManager::rootUIRoot();
    ASSERT_NE(panels, nullptr);
    EXPECT_EQ(panels->gameObject()->name(), "UIPanel");
    EXPECT_EQ(panels->parent(), root->transform());
    auto* rt = dynamic_cast<RectTransform*>(panels);
    ASSERT_NE(rt, nullptr);
    // Anchors at the two corners with a zero size delta make the panel root exactly as large as
    // its parent.
    EXPECT_EQ(rt->anchorMin(), Vector2(0, 0));
    EXPECT_EQ(rt->anchorMax(), Vector2(1, 1));
    EXPECT_EQ(rt->sizeDelta(), Vector2(0, 0));
    EXPECT_EQ(UIManager::rectTransform(), RT(root));

    // The manager is reached through static calls, so the first root has to go before a second one
    // is made; with it gone the panel root reads as null.
    DestroyImmediate(root);
    EXPECT_EQ(UIManager::rootUIRoot(), nullptr);
    GameObject* again = GameObject::Create("UIRoot");  // no rect transform
    GameObject* kept = GameObject::Create("UIPanel");
    // The child is attached before the manager is added, because the manager looks for an existing
    // "UIPanel" when it wakes.
    kept->transform()->SetParent(again->transform(), false);
    again->AddComponent<UIManager>();
    EXPECT_EQ(UIManager::rootUIRoot(), kept->transform());
    // A root without a rect transform is reported once, but the manager still takes over the panel
    // root it found.
    EXPECT_EQ(Logged("UIManager must be a RectTransform type."), 1);
}

TEST_F(UIManagerTest, LoadsMakeInactiveCopiesInLoadOrderAndAMissingAssetCallsBackWithNull) {
    std::vector<UIPanel*> got;
    VariantList data{Variant(7)};
    // Also checks that the data list reaches the callback, so the loads that call back through it
    // pass exactly one value.
    auto keep = [&](UIPanel* p, const VariantList& d) {
        got.push_back(p);
        EXPECT_EQ(d.size(), 1u);
    };
    UIManager::LoadUI<UIPanel>("Login", "Prefabs/UI/Panel/Login", data, keep);
    UIManager::LoadUI<UIPanel>("Login", "Prefabs/UI/Panel/Login", data, keep);
    UIManager::LoadUI<UIPanel>("Quiet", "Prefabs/UI/Panel/Login", {}, nullptr);  // still attached
    // LoadUI calls back before it returns, so no frame has to run. The third load has no callback
    // and adds nothing here, but its panel is the third child.
    ASSERT_EQ(got.size(), 2u);
    ASSERT_NE(got[0], got[1]);
    Transform* panels = UIManager::rootUIRoot();
    ASSERT_EQ(panels->childCount(), 3);
    EXPECT_EQ(panels->GetChild(1), got[1]->transform());  // the later one after the earlier
    // The panel is named after the first argument, not after the template "LoginTemplate".
    EXPECT_EQ(got[1]->Name(), "Login");
    EXPECT_FALSE(got[1]->IsShow());
    EXPECT_EQ(panels->GetChild(2)->gameObject()->name(), "Quiet");

    // A missing asset still calls back, with null. It is logged once and leaves no child behind.
    UIManager::LoadUI<UIPanel>("Gone", "Prefabs/UI/Panel/Gone", data, keep);
    EXPECT_EQ(got.back(), nullptr);
    EXPECT_EQ(Logged("Gone load failed."), 1);
    EXPECT_EQ(panels->childCount(), 3);

    auto text = std::make_unique<vantor::engine::TextAsset>("t", std::vector<uint8_t>{'x'});
    loader->assets["Prefabs/UI/Panel/Text"] = text.get();
    // An asset that exists but is no game object is treated differently from a missing one: it
    // throws.
    EXPECT_THROW(UIManager::LoadUI<UIPanel>("Text", "Prefabs/UI/Panel/Text", {}, keep), vantor::ui::InvalidCastError);
}

TEST_F(UIManagerTest, AsyncLoadCallsBackAfterTheLoadAndDropsItsCopyOnceTheRootIsGone) {
    std::vector<UIPanel*> got;
    auto keep = [&](UIPanel* p, const VariantList&) { got.push_back(p); };
    UIManager::LoadUIAsync<UIPanel>("A", "Prefabs/UI/Panel/Login", {}, keep);
    EXPECT_TRUE(got.empty());
    // More frames than the one the loader waits, leaving room for the manager's own steps.
    Frames(3);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_NE(got[0], nullptr);
    EXPECT_EQ(got[0]->transform()->parent(), UIManager::rootUIRoot());

    UIManager::LoadUIAsync<UIPanel>("B", "Prefabs/UI/Panel/Login", {}, keep);
    // The root goes while the load is still under way. The asset does arrive, but there is no
    // panel root to attach to, so the callback gets null.
    DestroyImmediate(root);
    Frames(3);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], nullptr);
    EXPECT_EQ(GameObject::Find("B"), nullptr);  // no stray copy
    // Looks for the copy under its default clone name too, in case it was made but not yet
    // renamed.
    EXPECT_EQ(GameObject::Find("LoginTemplate(Clone)"), nullptr);
}

TEST_F(UIManagerTest, WorldToUIPointMapsTheViewCentreToTheRootsPivot) {
    GameObject* camNode = GameObject::Create("Camera");
    auto* cam = camNode->AddComponent<Camera>();
    // The camera stands at the origin and looks along z, so a point straight ahead falls on the
    // centre of the view.
    EXPECT_EQ(UIManager::WorldToUIPoint(cam, Vector3(0, 0, 10)), Vector2(0, 0));
    const Vector2 right = UIManager::WorldToUIPoint(cam, Vector3(1, 0, 10));
    // Only the direction is checked: a point further right in the world lies further right in the
    // UI, at the same height.
    EXPECT_GT(right.x, 0);
    EXPECT_FLOAT_EQ(right.y, 0);
    EXPECT_EQ(UIManager::WorldToUIPoint(nullptr, Vector3(0, 0, 10)), Vector2(0, 0));
    // Zero is also a valid answer for the view centre, so the log entry is what tells the null
    // camera apart.
    EXPECT_EQ(Logged("The scene camera parameter is null."), 1);
}

TEST_F(UIManagerTest, PanelTweenHandlesRestartUnderTheSameHandleAndBadHandlesAreIgnored) {
    UIPanel* panel = nullptr;
    UIManager::LoadUI<UIPanel>("P", "Prefabs/UI/Panel/Login", {}, [&](UIPanel* p, const VariantList&) { panel = p; });
    ASSERT_NE(panel, nullptr);
    float v = 0;
    // Linear from 0 to 1 in 0.5 s, so each frame of 0.1 s adds 0.2.
    Tween t = Tween::ToFloat([&] { return v; }, [&](float x) { v = x; }, 1, 0.5f).SetEase(Ease::Linear);
    std::vector<std::string> calls;
    EXPECT_EQ(panel->RunTweenAction(t, [&] { calls.push_back("first"); }), 1);
    Tween other = Tween::ToFloat([] { return 0.0f; }, [](float) {}, 1, 10);
    EXPECT_EQ(panel->RunTweenAction(other, nullptr), 2);
    // The same tween keeps handle 1 though handle 2 was given out in between. The new callback
    // replaces the old one: "first" is never called.
    EXPECT_EQ(panel->RunTweenAction(t, [&] { calls.push_back("second"); }), 1);
    // 0.6 s, enough to run past the tween's 0.5 s.
    Frames(6);
    EXPECT_FLOAT_EQ(v, 1);
    EXPECT_TRUE(t.IsValid());  // held: auto-kill off
    EXPECT_EQ(calls, std::vector<std::string>{"second"});
    EXPECT_EQ(panel->RunTweenAction(t, nullptr), 1);  // runs again from the start
    Frames(2);
    // After 0.2 s of 0.5 the value is 0.4. That shows a restart from the original 0; starting from
    // the current 1 would have left it at 1.
    EXPECT_NEAR(v, 0.4f, 1e-4);
    // Handles start at 1, and only 1 and 2 have been given out, so 0 and 3 stop nothing.
    panel->StopTweenAction(0);
    panel->StopTweenAction(3);
    EXPECT_TRUE(t.IsPlaying());
    panel->StopTweenAction(1);
    EXPECT_FALSE(t.IsPlaying());
    EXPECT_EQ(panel->RunTweenAction(Tween(), nullptr), 3);  // a null tween has a handle too
    // Null tweens share a handle as well: the second one gets 3 again, not 4.
    EXPECT_EQ(panel->RunTweenAction(Tween(), nullptr), 3);
}

TEST_F(UIManagerTest, PanelBatchLoadsOnlyOnceBegunAndImagesFallBack) {
    UIPanel* panel = nullptr;
    UIManager::LoadUI<UIPanel>("P", "Prefabs/UI/Panel/Login", {}, [&](UIPanel* p, const VariantList&) { panel = p; });
    panel->gameObject()->SetActive(true);  // wakes: its batch is made
    ASSERT_NE(panel->assetLoader(), nullptr);
    panel->RequestLoadImageAsset("Icons/none", std::function<void(vantor::engine::Sprite*)>());
    EXPECT_EQ(panel->assetLoader()->totalCount(), 0);  // a nil callback requests nothing
    std::vector<std::string> got;
    panel->RequestLoad("Prefabs/UI/Panel/Login", [&](const vantor::CoreFoundation::YieldHandle::Ptr& h) {
        got.push_back(h->IsCompleted() ? "asset" : "?");
    });
    // The request for 2 copies calls back once for the whole set, so "copies" appears a single
    // time in the result.
    panel->RequestLoad("Prefabs/UI/Panel/Login", 2,
                       [&](const vantor::CoreFoundation::YieldHandle::Ptr&) { got.push_back("copies"); });
    // Lives on the test's stack and is passed by address, so it must last until the batch has run.
    Sprite fallback;
    GameObject* icon = Node("Icon", panel->gameObject());
    auto* image = icon->AddComponent<Image>();
    panel->RequestLoad("Icons/missing", image, &fallback);
    panel->RequestLoadImageAsset("Icons/missing", std::function<void(vantor::engine::Sprite*)>(
                                                      [&](Sprite* s) { got.push_back(s ? "sprite" : "no sprite"); }));
    Frames(3);
    EXPECT_TRUE(got.empty());  // nothing loads before BeginLoad
    bool done = false;
    panel->BeginLoad([&] { done = true; });
    Frames(10);
    EXPECT_TRUE(done);
    EXPECT_EQ(image->sprite(), &fallback);
    // The order in which the requests finish is not part of the check, so the names are sorted
    // first.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"asset", "copies", "no sprite"}));
}

// The last column of each case is the texture the image must end with. A default is used only when
// no texture comes, whether the path is missing or holds something else.
TEST_F(UIManagerTest, PanelRawImagesShowTheLoadedTextureElseTheDefaultElseStayAsTheyWere) {
    UIPanel* panel = nullptr;
    UIManager::LoadUI<UIPanel>("P", "Prefabs/UI/Panel/Login", {}, [&](UIPanel* p, const VariantList&) { panel = p; });
    panel->gameObject()->SetActive(true);
    // "before" marks an untouched image: with a null start, "left alone" could not be told from
    // "set to null".
    Texture2D loaded(8, 8), fallback, before;
    loader->assets["Tex/bg"] = &loaded;
    loader->assets["Tex/node"] = panelTemplate;  // there, but no texture
    struct Case {
        const char* name;
        const char* path;
        Texture* def;
        Texture* shown;
    };
    const Case cases[] = {
        {"loaded, default ignored", "Tex/bg", &fallback, &loaded},
        {"loaded, no default", "Tex/bg", nullptr, &loaded},
        {"missing: the default", "Tex/none", &fallback, &fallback},
        {"missing, no default: unchanged", "Tex/none", nullptr, &before},
        {"not a texture: the default", "Tex/node", &fallback, &fallback},
    };
    std::vector<RawImage*> images;
    for (const Case& c : cases) {
        auto* img = Node(c.name, panel->gameObject())->AddComponent<RawImage>();
        img->set_texture(&before);
        if (c.def) panel->RequestLoad(c.path, img, c.def);
        else panel->RequestLoad(c.path, img);
        images.push_back(img);
    }
    auto* gone = Node("Gone", panel->gameObject())->AddComponent<RawImage>();
    panel->RequestLoad("Tex/bg", gone, &fallback);
    // The request still holds this image when its texture arrives. Nothing is asserted about it;
    // the batch just has to get through.
    DestroyImmediate(gone->gameObject());  // destroyed before its texture came: nothing touched
    Frames(3);
    EXPECT_EQ(images[0]->texture(), &before);  // nothing before BeginLoad
    panel->BeginLoad();
    Frames(10);
    // Images and cases run in parallel, one image per case; the destroyed one was never added to
    // the list.
    for (size_t i = 0; i < images.size(); ++i) EXPECT_EQ(images[i]->texture(), cases[i].shown) << cases[i].name;
}

// A script callback as a callback constructor makes it: it names its type.
class TypedCallback : public vantor::engine::Callable {
public:
    // The list is held by reference, so it has to outlive the callback and the batch that calls
    // it.
    TypedCallback(std::string kind, std::vector<Object*>& got) : kind_(std::move(kind)), got_(got) {}
    void Invoke(std::span<const Variant> args, std::vector<Variant>&) override {
        // A call without arguments is recorded as null, just like a call with a null object.
        got_.push_back(args.empty() ? nullptr : args[0].AsObject());
    }
    // The type name the request goes by when it decides between a texture and a sprite.
    std::string_view kind() const override { return kind_; }

private:
    std::string kind_;
    std::vector<Object*>& got_;
};

TEST_F(UIManagerTest, ScriptsAskForATextureByATextureCallbackAndForASpriteOtherwise) {
    UIPanel* panel = nullptr;
    UIManager::LoadUI<UIPanel>("P", "Prefabs/UI/Panel/Login", {}, [&](UIPanel* p, const VariantList&) { panel = p; });
    panel->gameObject()->SetActive(true);
    Texture2D texture(8, 8);
    auto sprite = Sprite::Create(&texture, Rect(0, 0, 8, 8));
    loader->assets["Icons/tex"] = &texture;
    loader->assets["Icons/sprite"] = sprite.get();
    // Calls the method through its type information, as a script does. There is a single overload,
    // so the choice of asset type comes from the callback's kind and not from overload matching.
    const vantor::engine::MethodInfo* m = UIPanel::StaticType().FindMethod("RequestLoadImageAsset");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->overloads.size(), 1u);
    auto request = [&](const char* path, vantor::engine::CallablePtr fn) {
        // A null callback is passed as an empty Variant, the script's nil.
        Variant args[] = {Variant(path), fn ? Variant(fn) : Variant()};
        std::vector<Variant> r;
        m->overloads[0].invoke(static_cast<Object*>(panel), args, r);
    };
    std::vector<Object*> textures, sprites, plain;
    request("Icons/tex", std::make_shared<TypedCallback>("System_Action_engine_Texture", textures));
    // Asking for the other type is no error: the callback still runs, with null. The same holds
    // for the sprite callback on the texture path below.
    request("Icons/sprite", std::make_shared<TypedCallback>("System_Action_engine_Texture", textures));
    request("Icons/sprite", std::make_shared<TypedCallback>("System_Action_engine_Sprite", sprites));
    request("Icons/tex", std::make_shared<TypedCallback>("System_Action_engine_Sprite", sprites));
    request("Icons/sprite", std::make_shared<TypedCallback>("", plain));  // a plain function: a sprite
    request("Icons/tex", nullptr);
    // The total counts paths, not requests: five requests with a callback share two paths.
    EXPECT_EQ(panel->assetLoader()->totalCount(), 2);  // two paths; the nil callback asked for nothing
    panel->BeginLoad();
    Frames(10);
    // The two paths come in in the asset layer's order.
    auto sorted = [](std::vector<Object*> v) {
        // Pointers have no predictable order, so both the expected and the received list are
        // sorted before they are compared.
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(textures), sorted({&texture, nullptr}));
    EXPECT_EQ(sorted(sprites), sorted({sprite.get(), nullptr}));
    EXPECT_EQ(plain, (std::vector<Object*>{sprite.get()}));
}

TEST_F(UIManagerTest, IsThroughUIOnlyWhereNoRaycasterHitsAndNeverWithoutAnEventSystem) {
    GameObject* canvas = ScreenCanvas(1280, 720);
    canvas->AddComponent<GraphicRaycaster>();
    // The box is 100 x 100 in the middle of the screen, covering x 590 to 690 and y 310 to 410.
    // The point (640, 360) is inside it and (100, 100) is not.
    GameObject* box = Node("Box", canvas, {100, 100});
    box->AddComponent<Image>();
    Frames(1);
    EXPECT_FALSE(UIManager::IsThroughUI(Vector3(640, 360, 0)));  // no event system
    GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    Frames(1);
    EXPECT_TRUE(UIManager::IsThroughUI(Vector3(100, 100, 0)));  // empty screen
    EXPECT_FALSE(UIManager::IsThroughUI(Vector3(640, 360, 0)));  // over the image
    EXPECT_TRUE(UIManager::IsThroughUI(Vector3(100, 100, 0)));  // the reused list starts empty again
}

struct SafeCase {
    const char* name;
    int sw, sh;
    Rect safe;
    Vector2 offsetMin, offsetMax;
};

TEST(UILayoutNodes, SafeAreaAndFullScreenRects) {
    // In the notch case the safe rect ends at x 1240 and y 700, leaving 40 on the left, 40 on the
    // right and 20 at the top. In the wide case the band is 2000, twice the safe height, so (2400
    // - 2000) / 2 = 200 goes on each side, with 40 above and below.
    const SafeCase cases[] = {
        {"no insets: unchanged", 1280, 720, Rect(0, 0, 1280, 720), {-5, -5}, {5, 5}},
        {"notch", 1280, 720, Rect(40, 0, 1200, 700), {40, 0}, {-40, -20}},
        {"2400 x 1000: a 2000-wide band", 2400, 1080, Rect(0, 40, 2400, 1000), {200, 40}, {-200, -40}},
        {"empty safe area: unchanged", 1280, 720, Rect(0, 0, 0, 0), {-5, -5}, {5, 5}},
    };
    for (const SafeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Screen and safe area are set before the node wakes, since the component adjusts the rect
        // at that point.
        Screen::SetResolution(c.sw, c.sh);
        Screen::SetSafeArea(c.safe);
        GameObject* n = Node("Safe");
        // Inactive until its offsets are set, so that the component finds them in place when it
        // wakes. The odd -5 and 5 show whether the rect was left alone.
        n->SetActive(false);
        RT(n)->set_offsetMin({-5, -5});
        RT(n)->set_offsetMax({5, 5});
        n->AddComponent<vantor::ui::UISafeAreaAdjust>();
        n->SetActive(true);
        EXPECT_EQ(RT(n)->offsetMin(), c.offsetMin);
        EXPECT_EQ(RT(n)->offsetMax(), c.offsetMax);
    }

    Screen::SetResolution(1280, 720);
    // Made before any "UIRoot" exists, so it falls back to the screen: half of 1280 x 720 on each
    // side of the centre.
    GameObject* bare = Node("Full");
    bare->AddComponent<vantor::ui::UIFullScreenNode>();  // no "UIRoot": the screen's size
    EXPECT_EQ(RT(bare)->offsetMin(), Vector2(-640, -360));
    GameObject* uiRoot = Node("UIRoot");
    // The reference resolution is set before the next node is made. It then wins over the screen
    // size: half of 1920 x 1080 is 960 and 540.
    uiRoot->AddComponent<CanvasScaler>()->referenceResolution = {1920, 1080};
    GameObject* full = Node("Full2");
    full->AddComponent<vantor::ui::UIFullScreenNode>();
    EXPECT_EQ(RT(full)->offsetMin(), Vector2(-960, -540));
    EXPECT_EQ(RT(full)->offsetMax(), Vector2(960, 540));
}

}  // namespace
