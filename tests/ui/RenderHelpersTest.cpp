// The UI render helpers: blur kernels and material parameters, 3D renderers clipped by UI masks,
// sorting of renderers in the UI, models through render textures, gradients, canvas-renderer
// colours and empty raycast targets.
#include "UiFixture.h"

#include "engine/player/Player.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "ui/widgets/Empty4Raycast.h"
#include "ui/widgets/UIClipable3DObject.h"
#include "ui/widgets/UICRenderColorEx.h"
#include "ui/widgets/UIGaussBlurEffect.h"
#include "ui/widgets/UIGradient.h"
#include "ui/widgets/UIRenderSort.h"
#include "ui/widgets/UIRenderToTexture.h"

using namespace uitest;
using namespace vantor::ui;

namespace {

// A kernel is three rows of weights in x, y and z, with w left at zero. At sigma 0.5 an edge
// weight is the centre times e^-2 and a corner the centre times e^-4: 0.6193, 0.0838 and 0.0113.
// One centre, four edges and four corners add up to 1 within rounding.
TEST(UIGaussBlurEffect, KernelsAreNormalisedSharedAndBounded) {
    auto k = UIGaussBlurEffect::Kernel(0.5f);
    EXPECT_NEAR(k->data[1].y, 0.6193, 1e-4);
    for (float edge : {k->data[0].y, k->data[1].x, k->data[1].z, k->data[2].y}) EXPECT_NEAR(edge, 0.0838, 1e-4);
    for (float corner : {k->data[0].x, k->data[0].z, k->data[2].x, k->data[2].z}) EXPECT_NEAR(corner, 0.0113, 1e-4);
    EXPECT_EQ(k->data[0].w, 0);
    // Compares the handles, not the weights: the same sigma must return the very same kernel.
    EXPECT_EQ(UIGaussBlurEffect::Kernel(0.5f), k);

    // Below 0.0001 (and NaN): the identity, never NaN weights.
    for (float s : {0.0f, 0.00005f, std::nanf("")}) {
        auto id = UIGaussBlurEffect::Kernel(s);
        EXPECT_EQ(id->data[1].y, 1);
        EXPECT_EQ(id->data[0].x + id->data[0].y + id->data[2].z, 0);
    }

    // Bounded: a full table makes room by dropping a kernel nobody holds; while every one is held
    // a new sigma gets a kernel of its own.
    // The table holds 0.5 (held by k) and the two identity sigmas (held by nobody).
    UIGaussBlurEffect::maxSharedKernels() = 3;
    // Each call finds the table full and takes the place of an unheld identity kernel. Keeping the
    // results in a and b matters, since a kernel nobody holds could be dropped by the next
    // request.
    auto a = UIGaussBlurEffect::Kernel(1), b = UIGaussBlurEffect::Kernel(2);
    EXPECT_EQ(UIGaussBlurEffect::sharedKernelCount(), 3u);
    auto c = UIGaussBlurEffect::Kernel(3);  // 0.5, 1 and 2 are all held
    EXPECT_EQ(UIGaussBlurEffect::sharedKernelCount(), 3u);
    // The kernel in c never entered the table, so asking for 3 again builds another one. The
    // sigmas that were held are still shared.
    EXPECT_NE(UIGaussBlurEffect::Kernel(3), c);
    EXPECT_EQ(UIGaussBlurEffect::Kernel(1), a);
    EXPECT_EQ(UIGaussBlurEffect::Kernel(0.5f), k);
}

// Two components with equal settings show what is shared, the kernel, and what the component
// writes to its material. The values are read after a player frame, which is when the component
// has applied them.
TEST(UIGaussBlurEffect, TheComponentDrivesTheBlurMaterial) {
    Player player;
    GameObject* canvas = ScreenCanvas();
    GameObject* n1 = Node("Blur1", canvas, {200, 100});
    GameObject* n2 = Node("Blur2", canvas, {200, 100});
    auto* e1 = n1->AddComponent<UIGaussBlurEffect>();
    auto* e2 = n2->AddComponent<UIGaussBlurEffect>();
    player.RunFrame();
    auto* img = dynamic_cast<Image*>(e1->Image());
    ASSERT_NE(img, nullptr);  // added, as the node had no image
    ASSERT_NE(e1->matBlur(), nullptr);
    EXPECT_EQ(img->material(), e1->matBlur());
    EXPECT_EQ(e1->weights(), e2->weights());  // same sigma, one kernel
    Material* m = e1->matBlur();
    EXPECT_FALSE(m->IsKeywordEnabled("BLUR_OFF"));
    EXPECT_EQ(m->GetVector(Shader::PropertyToID("_MainTexRect")), Vector4(0, 0, 1, 1));
    // The texel step is Step divided by the node's size, 1 / 200 and 1 / 100 here. With Step 2
    // below, x becomes 2 / 200.
    EXPECT_EQ(m->GetVector(Shader::PropertyToID("_MainTexSize")), Vector4(1.0f / 200, 1.0f / 100, 0, 0));
    auto w = m->GetFloatArray(Shader::PropertyToID("_BlurWeights"));
    ASSERT_EQ(w.size(), 12u);
    // The three rows are flattened to twelve floats, four to a row, so index 5 is row 1, component
    // y: the centre weight.
    EXPECT_NEAR(w[5], 0.6193, 1e-4);

    e1->set_Step(2);
    // This sigma is under the 0.0001 limit of the identity kernel, so the blur is switched off by
    // keyword. The setters take effect on the next frame, and m still points at the first
    // component's material, which is updated in place.
    e2->set_Sigama(0.00001f);
    player.RunFrame();
    EXPECT_EQ(m->GetVector(Shader::PropertyToID("_MainTexSize")).x, 2.0f / 200);
    EXPECT_TRUE(e2->matBlur()->IsKeywordEnabled("BLUR_OFF"));
    // A graphic that takes another material gets the blur material back.
    img->set_material(nullptr);
    player.RunFrame();
    EXPECT_EQ(img->material(), e1->matBlur());
}

// The effect's renderers hang below it as ordinary nodes, and the clip reaches them through the
// nearest mask above the effect. The material is a local shared one, so the keyword and rect can
// be read from it directly.
TEST(UIClipable3DObject, ScrollMasksClipSharedMaterialsUntilTheObjectLeaves) {
    GameObject* canvas = ScreenCanvas(1280, 720);
    GameObject* view = Node("View", canvas, {200, 100});
    view->AddComponent<RectMask2D>();
    GameObject* fx = Node("Effect", view);
    auto* clip = fx->AddComponent<UIClipable3DObject>();
    GameObject* part = GameObject::Create("Particles");
    part->transform()->SetParent(fx->transform(), false);
    part->AddComponent<MeshFilter>();
    auto* renderer = part->AddComponent<MeshRenderer>();
    Material shared;
    renderer->set_sharedMaterial(&shared);
    // A renderer without a material is skipped.
    GameObject* bare = GameObject::Create("Bare");
    bare->transform()->SetParent(fx->transform(), false);
    bare->AddComponent<MeshRenderer>();

    Pass();
    EXPECT_EQ(clip->parentMask(), view->GetComponent<RectMask2D>());
    // The bare renderer is counted too; having no material, it has nothing to receive the clip.
    EXPECT_EQ(clip->renders().size(), 2u);
    EXPECT_TRUE(shared.IsKeywordEnabled("ENABLE_CLIP_RECT"));
    // The view's rect in world space: the screen pixels it covers.
    EXPECT_EQ(shared.GetVector(Shader::PropertyToID("_ClipRect")), Vector4(540, 310, 740, 410));

    // Leaving the view must also undo the clip on the material. It is shared, so a keyword left on
    // would go on clipping whatever draws with it.
    fx->transform()->SetParent(canvas->transform(), false);
    Pass();
    EXPECT_EQ(clip->parentMask(), nullptr);
    EXPECT_FALSE(shared.IsKeywordEnabled("ENABLE_CLIP_RECT"));
}

// The layer and the includeChild flag are plain fields that do nothing when assigned. They are
// applied when set_ResortingOrder receives a new value, so they have to be set before it.
TEST(UIRenderSort, SortsTheNodesRendererOrTheWholeSubtreeInactiveIncluded) {
    GameObject* root = GameObject::Create("Root");
    auto* own = root->AddComponent<MeshRenderer>();
    GameObject* child = GameObject::Create("Child");
    child->transform()->SetParent(root->transform(), false);
    auto* inner = child->AddComponent<MeshRenderer>();
    child->SetActive(false);
    auto* sort = root->AddComponent<UIRenderSort>();
    sort->sortingLayerID = 3;
    sort->set_ResortingOrder(7);
    EXPECT_EQ(own->sortingOrder, 7);
    EXPECT_EQ(own->sortingLayerID, 3);
    EXPECT_EQ(inner->sortingOrder, 0);
    sort->includeChild = true;
    sort->set_ResortingOrder(7);  // the same value: nothing runs
    EXPECT_EQ(inner->sortingOrder, 0);
    // A changed order runs the sort again, and now it reaches the child although that is inactive,
    // carrying the layer along with the order.
    sort->set_ResortingOrder(9);
    EXPECT_EQ(inner->sortingOrder, 9);
    EXPECT_EQ(inner->sortingLayerID, 3);
}

// The scene around a render-to-texture component, with the camera or the model root left
// unassigned on request. The host is inactive while the component is added and filled in, because
// waking is what makes it use these fields. The nodes are declared before the camera, whose
// initialiser needs camNode.
struct ModelView {
    GameObject* host = GameObject::Create("ModelView");
    GameObject* camNode = GameObject::Create("ModelCamera");
    GameObject* modelRoot = GameObject::Create("ModelRoot");
    Camera* cam = camNode->AddComponent<Camera>();
    UIRenderToTexture* rtt = nullptr;
    explicit ModelView(bool withCamera = true, bool withRoot = true) {
        modelRoot->set_layer(5);
        host->SetActive(false);
        rtt = host->AddComponent<UIRenderToTexture>();
        if (withCamera) rtt->m_Camera = Ref<Camera>(cam);
        if (withRoot) rtt->m_ModeRoot = Ref<Transform>(modelRoot->transform());
        rtt->m_RTWidth = 256;
        rtt->m_RTHeight = 128;
        host->SetActive(true);  // wakes
    }
};

// Follows one view from waking to shutdown: the texture is created and handed to the camera, a
// second model replaces the first, and shutdown releases both texture and model.
TEST(UIRenderToTexture, ShowsOneModelAtATimeAndShutsDownOnce) {
    ModelView v;
    ASSERT_NE(v.rtt->RTexture(), nullptr);
    EXPECT_EQ(v.cam->targetTexture, v.rtt->RTexture());
    EXPECT_EQ(v.rtt->RTexture()->width(), 256);
    EXPECT_EQ(v.rtt->RTexture()->depth(), 16);
    GameObject* first = GameObject::Create("First");
    GameObject* second = GameObject::Create("Second");
    first->transform()->set_localPosition({3, 4, 5});
    // The first three numbers place the camera at x 1 and y 2 and set its orthographic size to 3.
    // The model's own offset (3, 4, 5) is cleared, and it takes the root's layer 5 from ModelView.
    v.rtt->SetGraphicTarget(first, 1, 2, 3, 0, 90, 0);
    EXPECT_EQ(first->transform()->parent(), v.modelRoot->transform());
    EXPECT_EQ(first->transform()->localPosition(), Vector3());
    EXPECT_EQ(first->layer(), 5);
    EXPECT_EQ(v.camNode->transform()->localPosition(), Vector3(1, 2, -2));
    EXPECT_EQ(v.cam->orthographicSize, 3);
    v.rtt->SetGraphicTarget(second, 0, 0, 1, 0, 0, 0);
    // The replaced model is hidden but neither destroyed nor detached, so it can still be
    // inspected here.
    EXPECT_FALSE(first->activeSelf());
    EXPECT_EQ(first->transform()->parent(), v.modelRoot->transform());
    EXPECT_TRUE(second->activeSelf());

    // A Ref tests false once its object is destroyed, which the raw pointer could not show.
    Ref<GameObject> secondRef(second);
    v.rtt->ShutDown(true);
    EXPECT_FALSE(secondRef);
    EXPECT_EQ(v.rtt->RTexture(), nullptr);
    EXPECT_EQ(v.cam->targetTexture, nullptr);
    v.rtt->ShutDown(true);  // harmless
}

// The message is checked for the missing camera, so that case needs the try block, with
// ADD_FAILURE catching a call that does not throw. The same model goes through both calls and must
// end up without a parent: a refused call leaves it where it was.
TEST(UIRenderToTexture, WithoutCameraOrModelRootTheCallFailsClearly) {
    ModelView noCamera(false, true), noRoot(true, false);
    GameObject* model = GameObject::Create("Model");
    try {
        noCamera.rtt->SetGraphicTarget(model, 0, 0, 1, 0, 0, 0);
        ADD_FAILURE();
    } catch (const vantor::InvalidOperationError& e) {
        EXPECT_NE(std::string(e.what()).find("no camera"), std::string::npos);
    }
    EXPECT_THROW(noRoot.rtt->SetGraphicTarget(model, 0, 0, 1, 0, 0, 0), vantor::InvalidOperationError);
    EXPECT_EQ(model->transform()->parent(), nullptr);
}

// The gradient runs from opaque black at 0 to opaque white at 1, so a vertex colour tells where
// along the axis it was sampled. Its first axis is vertical: the bottom vertices are black and the
// top ones white.
TEST(UIGradient, PaintsAlongItsAxisAndAFlatMeshWithTheColourAtMinusOffset) {
    GameObject* canvas = ScreenCanvas();
    GameObject* node = Node("Bar", canvas, {100, 50});
    auto* img = node->AddComponent<Image>();
    auto* grad = node->AddComponent<UIGradient>();
    grad->gradient->SetKeys({{Color(0, 0, 0, 1), 0}, {Color(1, 1, 1, 1), 1}}, {{1, 0}, {1, 1}});
    Pass();
    // Looks the draw up anew on every call, so the colours come from the latest pass.
    auto colours = [&] {
        std::vector<Color32> out;
        for (const TraceUiVertex& v : RenderDevice::trace().UiVertices(*DrawOf(img))) out.push_back(v.color);
        return out;
    };
    const Color32 black(0, 0, 0, 255), white(255, 255, 255, 255), grey(128, 128, 128, 255);
    // Vertices: bottom left, top left, top right, bottom right.
    EXPECT_EQ(colours(), (std::vector<Color32>{black, white, white, black}));
    grad->GradientType = UIGradient::Type::Horizontal;
    // GradientType is a plain field, so assigning it does not rebuild the mesh; the graphic has to
    // be marked dirty.
    img->SetVerticesDirty();
    Pass();
    EXPECT_EQ(colours(), (std::vector<Color32>{black, black, white, white}));
    grad->GradientType = UIGradient::Type::Vertical;
    // With no height there is no position along the axis, and every vertex samples at minus the
    // offset, 0.5. That is 127.5 of 255, rounded to the grey of 128.
    grad->Offset = -0.5f;
    RT(node)->set_sizeDelta({100, 0});  // no extent along y
    Pass();
    EXPECT_EQ(colours(), (std::vector<Color32>{grey, grey, grey, grey}));
}

// Counts the renderer's colour writes from a baseline, since creating the image may already have
// made some.
TEST(UICRenderColorEx, RecoloursThroughTheCanvasRendererOnlyOnChange) {
    GameObject* canvas = ScreenCanvas();
    GameObject* node = Node("Icon", canvas);
    auto* img = node->AddComponent<Image>();
    auto* cr = img->canvasRenderer();
    auto* tint = node->AddComponent<UICRenderColorEx>();
    int sets = cr->colorSets();
    tint->SetColor(Color(1, 1, 1, 1));  // its colour already
    EXPECT_EQ(cr->colorSets(), sets);
    tint->SetColor(Color(1, 0, 0, 0.5f));
    EXPECT_EQ(cr->GetColor(), Color(1, 0, 0, 0.5f));
    EXPECT_EQ(tint->CurColor(), Color(1, 0, 0, 0.5f));
    Pass();
    // The tint reaches the drawn vertices after a pass; alpha 0.5 becomes 128 of 255.
    EXPECT_EQ(RenderDevice::trace().UiVertices(*DrawOf(img))[0].color, Color32(255, 0, 0, 128));
}

// The draw entry must exist and hold zero vertices, which is different from having no draw at all.
// Staying a raycast target is what lets an invisible node take pointer input.
TEST(Empty4Raycast, DrawsNothingButStaysATarget) {
    GameObject* canvas = ScreenCanvas();
    auto* hit = Node("Hit", canvas)->AddComponent<Empty4Raycast>();
    auto* plain = Node("Plain", canvas)->AddComponent<EmptyGraphic>();
    Pass();
    ASSERT_NE(DrawOf(hit), nullptr);
    EXPECT_EQ(DrawOf(hit)->vertexCount, 0u);
    EXPECT_EQ(DrawOf(plain)->vertexCount, 0u);
    EXPECT_TRUE(hit->raycastTarget);
}

}  // namespace
