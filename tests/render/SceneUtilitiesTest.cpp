// Scene utility components on the manual clock: the loop group, the duplicator, the replicator
// and the run-time removal of editing objects.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/input/InputHandler.h"
#include "engine/assets/Resources.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "render/scene/GlobalEffectClick.h"
#include "render/scene/SceneUtilities.h"

namespace {

using namespace vantor;
using engine::GameObject;
using engine::Vector3;

// Each test drives time by hand: nothing is updated until it calls Frame, so work done inside
// SetActive(true) can be told apart from work that needs a frame.
struct SceneUtilities : ::testing::Test {
    void SetUp() override { clock = engine::Time::UseManualClock(); }
    void TearDown() override { engine::Time::UseManualClock(); }
    // Runs one whole engine frame of dt seconds. The clock moves before BeginFrame so that this
    // frame measures dt, and queued destroys are processed after both update passes, so a check
    // made after Frame sees them done.
    void Frame(double dt) {
        clock->Advance(dt);
        engine::Time::BeginFrame();
        engine::Lifecycle::RunStartAndUpdate();
        engine::Lifecycle::RunLateUpdate();
        engine::Lifecycle::ProcessDestroys();
        engine::Time::EndFrame();
    }
    // A component added to an inactive node, so its fields are set before it wakes.
    template <class T>
    T* Dormant(GameObject*& node) {
        // The node goes back through the reference because the caller needs it later:
        // SetActive(true) on it is what wakes the component.
        node = GameObject::Create("Host");
        node->SetActive(false);
        return node->AddComponent<T>();
    }
    std::shared_ptr<engine::ManualClock> clock;
};

// Follows one mover through a full wrap, then checks the clamps and the list editing. With range 4
// the path runs from z = -2 to z = 2. The object starts at -1 and travels 3 m, which brings it to
// 2, the end of the path, and so back to -2.
TEST_F(SceneUtilities, LoopGroupWrapsEachObjectWithinTheRange) {
    GameObject* host;
    auto* loop = Dormant<render::LoopGroupMover>(host);
    GameObject* a = GameObject::Create("A");
    a->transform()->set_position(Vector3(0, 0, -1));  // 1 m past the origin at z = -2
    GameObject* gone = GameObject::Create("Gone");
    loop->objectList = {a, gone};
    loop->moveRange = 4;
    loop->speed = 0.5f;
    host->SetActive(true);
    // The entry stays in the object list although its object is dead, and it still counts in the
    // list sizes checked further down.
    engine::DestroyImmediate(gone);  // destroyed movers are skipped
    Frame(0.25);
    // The speed in metres is range times speed: 4 * 0.5 = 2 per second, so each 0.25 s frame moves
    // the object 0.5 m.
    EXPECT_FLOAT_EQ(loop->moveSpeed(), 2);
    for (int i = 0; i < 5; ++i) Frame(0.25);  // 1.5 s: 3 m on, wrapped back to the origin
    EXPECT_LT(Vector3::Distance(a->transform()->position(), Vector3(0, 0, -2)), 1e-5f);
    // Setters clamp; so does the start for authored values (a range of 0 would wrap by 0).
    loop->SetMoveRange(0);
    loop->SetSpeed(0);
    // A setter given 0 stores its lower limit instead, and the two limits differ: 0.01 for the
    // range, 0.0001 for the speed.
    EXPECT_EQ(loop->MoveRange(), 0.01f);
    EXPECT_EQ(loop->Speed(), 0.0001f);
    GameObject* host2;
    auto* zero = Dormant<render::LoopGroupMover>(host2);
    GameObject* b = GameObject::Create("B");
    zero->objectList = {b};
    zero->moveRange = 0;
    host2->SetActive(true);
    Frame(0.25);
    EXPECT_TRUE(std::isfinite(b->transform()->position().z));
    // Add, replace and remove keep the list and the movers in step.
    GameObject* c = GameObject::Create("C");
    loop->AddObject(c);
    // The second add of the same object is ignored. The three entries are a, the destroyed one and
    // c.
    loop->AddObject(c);
    EXPECT_EQ(loop->ObjectList().size(), 3u);
    loop->ReplaceObject(a, c);  // already listed: nothing
    EXPECT_EQ(loop->ObjectList()[0].get(), a);
    GameObject* d = GameObject::Create("D");
    // The replacement takes over index 0 in both the list and the movers, so the order of the
    // others does not change.
    loop->ReplaceObject(a, d);
    EXPECT_EQ(loop->ObjectList()[0].get(), d);
    EXPECT_EQ(loop->movers()[0].obj.get(), d);
    loop->RemoveObject(d);
    // The destroyed entry and c remain in the list, but only c has a mover. The two sizes may
    // therefore differ, and an index into one is not always valid for the other.
    EXPECT_EQ(loop->ObjectList().size(), 2u);
    EXPECT_EQ(loop->movers().size(), 1u);  // the destroyed object never had one
}

TEST_F(SceneUtilities, DuplicatorNamesItsCopiesAndFinishesOnce) {
    struct Case {
        std::string pattern;
        std::vector<std::string> names;
    };
    // An empty pattern falls back to "Element_" plus the index. In the second pattern only "{0}"
    // is replaced; "{1}" and the unpaired braces must come through unchanged rather than be read
    // as format syntax.
    for (const Case& c : {Case{"", {"Element_0", "Element_1", "Element_2"}},
                          Case{"Row{0}-{1}}{", {"Row0-{1}}{", "Row1-{1}}{", "Row2-{1}}{"}}}) {
        GameObject* host;
        auto* dup = Dormant<render::DuplicatorElement>(host);
        GameObject* tpl = GameObject::Create("Template");
        // The template sits away from zero so that the check on localPosition proves the copies
        // are reset and do not inherit the offset.
        tpl->transform()->set_localPosition(Vector3(5, 5, 5));
        EXPECT_TRUE(dup->GetCloneObjects().IsNil());
        dup->templateObject = tpl;
        dup->templateName = c.pattern;
        dup->cloneCount = 3;
        dup->hideInitial = true;
        dup->destroyTemplate = true;
        // All copies are made inside this call, with no frame run, so every field has to be set
        // before it.
        host->SetActive(true);
        ASSERT_EQ(dup->cloneObjects.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            GameObject* copy = dup->cloneObjects[i].get();
            EXPECT_EQ(copy->name(), c.names[i]);
            EXPECT_EQ(copy->transform()->parent(), host->transform());
            EXPECT_EQ(copy->transform()->localPosition(), Vector3::zero());
            // The copies are inactive because hideInitial is set.
            EXPECT_FALSE(copy->activeSelf());
        }
        EXPECT_EQ(dup->GetCloneObject(), dup->cloneObjects[0].get());
        EXPECT_EQ(dup->GetCloneObjects().AsList().size(), 3u);
        // Once finished, the component switches itself off, and with destroyTemplate set its
        // template reference reads as empty.
        EXPECT_FALSE(dup->enabled());
        EXPECT_FALSE(dup->templateObject);
    }
    // Every "{0}" is replaced, not just the first.
    EXPECT_EQ(render::DuplicatorElement::NameFor("{0}{0}", 7), "77");
}

TEST_F(SceneUtilities, ReplicatorFollowsCountAndPrefab) {
    GameObject* prefab = GameObject::Create("Tree");
    GameObject* host;
    auto* rep = Dormant<render::PrefabReplicator>(host);
    rep->prefab = prefab;
    rep->count = 5;
    // Waking builds the copies at once. Later changes to count or prefab are picked up by the next
    // frame.
    host->SetActive(true);
    auto five = rep->Instances();
    ASSERT_EQ(five.size(), 5u);
    EXPECT_EQ(five[0]->name(), "Tree");
    EXPECT_EQ(five[0]->tag(), "EditorOnly");
    rep->count = 3;
    Frame(0.1);
    auto three = rep->Instances();
    // Lowering the count removes copies from the end: the first three are the same objects as
    // before, not new ones.
    EXPECT_EQ(three, std::vector<GameObject*>(five.begin(), five.begin() + 3));
    EXPECT_EQ(host->transform()->childCount(), 3);
    // A destroyed copy is replaced in place.
    engine::DestroyImmediate(three[1]);
    Frame(0.1);
    EXPECT_NE(rep->Instances()[1], nullptr);
    // Only the hole at index 1 is filled; the neighbour keeps its identity.
    EXPECT_EQ(rep->Instances()[0], three[0]);
    // Without a prefab every copy goes.
    rep->prefab = nullptr;
    Frame(0.1);
    EXPECT_TRUE(rep->Instances().empty());
    EXPECT_EQ(host->transform()->childCount(), 0);
}

TEST_F(SceneUtilities, DestroyAtRuntimeRemovesItsNodeWhenItWakes) {
    GameObject* host;
    Dormant<render::DestroyAtRuntime>(host);
    // The Ref turns false when its object is destroyed, which the raw host pointer cannot show.
    engine::Ref<GameObject> ref(host);
    EXPECT_TRUE(ref);
    // The node is removed during this call, without a frame, so host must not be used after it.
    host->SetActive(true);
    EXPECT_FALSE(ref);
}

TEST_F(SceneUtilities, ClickEffectPlaysOneInstanceAtEveryTouch) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("vantor-click-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The prefab has to be on disk before the first frame, when the component takes its effect.
    // Spark is saved inactive, so finding it active later proves that the touch switched it on.
    std::ofstream(dir / "ClickEffect.prefab") << R"({"format":"vantor-prefab","version":1,"objects":[
        {"name":"ClickEffect","children":[{"name":"Spark","active":false,"components":[{"type":"ParticleSystem"}]}]}]})";
    engine::Resources::SetRoot(dir.string());
    app::InputHandler::CanvasWidth() = 1280;
    app::InputHandler::CanvasHeight() = 720;
    render::UIRootUtils::Current().scale = Vector3(1280, 720, 1);
    // The offsets move the origin from the corner to the centre of the canvas: a touch at (960,
    // 540) lands at (960 - 640, 540 - 360) = (320, 180).
    render::UIRootUtils::Current().offsetX = -640;
    render::UIRootUtils::Current().offsetY = -360;

    GameObject* ui = GameObject::Create("UI");
    auto* click = ui->AddComponent<render::GlobalEffectClick>();
    Frame(0.1);  // starts: takes the effect and listens
    app::InputHandler::ScreenTouchDown()(3, engine::Vector2(960, 540));
    GameObject* fx = click->effectInstance();
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->transform()->parent(), ui->transform());
    EXPECT_EQ(fx->transform()->localPosition(), Vector3(320, 180, 0));
    ASSERT_NE(click->particleSystem(), nullptr);
    EXPECT_TRUE(click->particleSystem()->gameObject()->activeSelf());
    app::InputHandler::ScreenTouchDown()(4, engine::Vector2(0, 0));
    EXPECT_EQ(click->effectInstance(), fx);  // one instance serves every touch
    EXPECT_EQ(fx->transform()->localPosition(), Vector3(-640, -360, 0));
    // One play for each touch, so the second touch restarts the same particle system.
    EXPECT_EQ(click->particleSystem()->playCount(), 2);
    // The component must stop listening when it is destroyed; a handler left behind would be
    // called on a dead object by the next touch.
    engine::DestroyImmediate(ui);
    EXPECT_FALSE(app::InputHandler::ScreenTouchDown().HasHandlers());
    fs::remove_all(dir);
}

}  // namespace
