/*
 * Debug tools for a running game: a text console, a press-and-hold trigger that opens or closes
 * it, and a corner overlay with frame rate, memory and ping. The console's Draw gathers a line,
 * RunCommandLine splits it into name and argument, and Execute acts on the loaded scenes, the boot
 * node or the console itself. The overlay's routine calls Sample, which stores finished strings
 * for its own Draw to print. Console and overlay each register a GUI drawer in OnEnable and give
 * it back in OnDisable. The ping source sits in shared state, so it can be set before an overlay
 * exists.
 */
#include "ui/widgets/PerformanceAnalyzer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "app/loop/GameApp.h"
#include "assets/AssetManager.h"
#include "assets/CameraManager.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/MemoryStats.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "framework/boot/Launcher.h"
#include "framework/log/Log.h"
#include "render/Shaders.h"

namespace vantor::ui {

using CoreFoundation::Log;
using engine::GameObject;
using engine::Ref;
using engine::Transform;

namespace {
struct StatisticsState {
    PerformanceStatistics::PingSource ping;
};
engine::StateSlot<StatisticsState> statisticsState;
StatisticsState& StatisticsS() { return statisticsState.Get("PerformanceStatistics"); }

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char may hold for non-ASCII bytes.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Blank input makes both searches return npos, so b is tested before the subtraction. For " a b "
// b is 1 and e is 3, which gives the three characters "a b".
std::string Trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

// The sizes are compared first because std::equal gets no end for b and would read past a shorter
// one.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Every renderer below the roots of every loaded scene, inactive ones included.
void AllRenderers(std::vector<engine::Renderer*>& out) {
    out.clear();
    std::vector<engine::Renderer*> part;
    for (int i = 0; i < engine::SceneManager::sceneCount(); ++i)
        if (engine::Scene* scene = engine::SceneManager::GetSceneAt(i))
            for (GameObject* root : scene->roots()) {
                root->GetComponentsInChildren(true, part);
                out.insert(out.end(), part.begin(), part.end());
            }
}

// Depth-first: at each level the children named like the next part, in order; the first full match.
Transform* FindPath(Transform* t, const std::vector<std::string>& parts, size_t next) {
    // The caller matches a root against parts[0] itself and starts at 1, so a one-part path yields
    // the root.
    if (next == parts.size()) return t;
    for (int i = 0; i < t->childCount(); ++i) {
        Transform* c = t->GetChild(i);
        if (SameName(c->gameObject()->name(), parts[next]))
            if (Transform* found = FindPath(c, parts, next + 1)) return found;
    }
    // Null sends the caller on to its next child of the same name, so a dead end below one twin
    // does not hide a match below the other.
    return nullptr;
}

// Searches the children of t depth-first, not t itself. Unlike SameName, the comparison is
// case-sensitive.
Transform* FindDeep(Transform* t, std::string_view name) {
    for (int i = 0; i < t->childCount(); ++i) {
        Transform* c = t->GetChild(i);
        if (c->gameObject()->name() == name) return c;
        if (Transform* found = FindDeep(c, name)) return found;
    }
    return nullptr;
}

// Null while there is no launcher; callers must check before using the node.
GameObject* BootNode() {
    CoreFoundation::Launcher* l = CoreFoundation::Launcher::Instance();
    return l ? l->gameObject() : nullptr;
}
}  // namespace

VANTOR_STATE(kPerformanceStatisticsState, "PerformanceStatistics", statisticsState);

// ---- console ----

void PerformanceAnalyzer::OnEnable() {
    // Returning here leaves drawer_ at 0 and no panel behind, which OnDisable tolerates.
    if (!app::GameApp::DebugToolsEnabled()) {
        Log::Warning("PerformanceAnalyzer: debug tools are off; the console stays closed");
        engine::Destroy(this);
        return;
    }
    GameObject* panel = GameObject::Create("PerformanceAnalyzer");
    panel->set_layer(gameObject()->layer());
    auto* rt = panel->AddComponent<engine::RectTransform>();
    panel->transform()->SetParent(transform(), false);
    // Anchors at the two opposite corners with zero offsets stretch the panel over its whole
    // parent.
    rt->set_anchorMin({0, 0});
    rt->set_anchorMax({1, 1});
    rt->set_pivot({0.5f, 0.5f});
    rt->set_offsetMin({0, 0});
    rt->set_offsetMax({0, 0});
    panel->AddComponent<engine::Canvas>()->overrideSorting = true;
    panel->AddComponent<engine::GraphicRaycaster>();
    GameObject* mask = GameObject::Create("RaycastMask");
    mask->set_layer(gameObject()->layer());
    auto* mrt = mask->AddComponent<engine::RectTransform>();
    mask->transform()->SetParent(panel->transform(), false);
    // Anchored to the parent's top-left corner with the pivot at half height: the middle lies 100
    // below the top edge and the height is 200, so the mask covers the first 200 units downwards
    // and 420 to the right.
    mrt->set_anchorMin({0, 1});
    mrt->set_anchorMax({0, 1});
    mrt->set_pivot({0, 0.5f});
    mrt->set_sizeDelta({420, 200});
    mrt->set_anchoredPosition({0, -100});
    auto* image = mask->AddComponent<engine::Image>();
    // Alpha 0 hides the image, yet it stays a raycast target, so the area can take pointer hits
    // without showing anything.
    image->set_color(engine::Color(1, 1, 1, 0));
    image->raycastTarget = true;
    // The callback goes through a Ref instead of capturing this, so a pass that comes after the
    // console is destroyed or disabled draws nothing.
    drawer_ = engine::Gui::AddDrawer([self = Ref<PerformanceAnalyzer>(this)] {
        if (PerformanceAnalyzer* a = self.get(); a && a->isActiveAndEnabled()) a->Draw();
    });
}

void PerformanceAnalyzer::OnDisable() {
    // Zero means no drawer is registered. Resetting it keeps a second disable from removing the
    // same id again.
    if (drawer_) engine::Gui::RemoveDrawer(drawer_);
    drawer_ = 0;
    // The panel is found by the name OnEnable gave it; the two strings must stay the same or old
    // panels pile up at each enable.
    if (Transform* panel = transform()->Find("PerformanceAnalyzer")) engine::Destroy(panel->gameObject());
}

void PerformanceAnalyzer::AddLog(const std::string& message) { commandLog += message + "\n"; }

void PerformanceAnalyzer::Draw() {
    using engine::Gui;
    using engine::Rect;
    // Sizes follow the screen. At 2000 by 1000 the field spans y 20 to 70 and the button 90 to
    // 170, both 400 wide, and the log box spans 190 to 490 with a width of 800.
    float W = float(engine::Screen::width()), H = float(engine::Screen::height());
    enterPressed = false;
    // The name goes to the next control drawn, so this must come right before the TextField;
    // otherwise the focus test for Return below never matches the field.
    Gui::SetNextControlName(kFieldName);
    inputCommand = Gui::TextField(Rect(10, 0.02f * H, 0.2f * W, 0.05f * H), inputCommand);
    if (Gui::KeyDown(engine::KeyCode::Return) && Gui::GetNameOfFocusedControl() == kFieldName) enterPressed = true;
    bool ok = Gui::Button(Rect(10, 0.09f * H, 0.2f * W, 0.08f * H), "OK");
    // Both ways of submitting share this one call, so a click and Return in the same pass run the
    // line once. An empty field does nothing.
    if ((ok || enterPressed) && !inputCommand.empty()) RunCommandLine(inputCommand);
    if (!commandLog.empty()) {
        Rect box(10, 0.19f * H, 0.4f * W, 0.3f * H);
        Gui::Box(box);
        Gui::BeginScrollView(box, engine::Vector2(0, 1e9f));  // kept at the bottom
        engine::GuiStyle wrap;
        wrap.wordWrap = true;
        Gui::Label(commandLog, wrap, engine::GuiLayout::MaxWidth(box.width));
        Gui::EndScrollView();
    }
}

void PerformanceAnalyzer::RunCommandLine(const std::string& line) {
    if (!app::GameApp::DebugToolsEnabled()) return;
    bool keep = !line.empty() && line[0] == '@';
    // A copy is needed: Draw passes inputCommand itself as the line, and that string is cleared at
    // the end of this method.
    std::string cmd = keep ? line.substr(1) : line;
    // First opening and last closing parenthesis, so an argument may hold parentheses of its own:
    // "active(A/B (1))" gives "A/B (1)".
    size_t open = cmd.find('('), close = cmd.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        AddLog("The command format error: " + cmd);
    } else {
        std::string name, arg;
        // With a space before the first parenthesis, what follows the space is the argument,
        // parentheses included: "active Root/Item (1)" gives "Root/Item (1)". A line with no
        // parentheses has already been refused above.
        size_t space = cmd.find(' ');
        if (space != std::string::npos && space > 0 && space < open) {
            name = cmd.substr(0, space);
            arg = cmd.substr(space + 1);
        } else {
            name = cmd.substr(0, open);
            arg = Trim(std::string_view(cmd).substr(open + 1, close - open - 1));
        }
        // Only the command name is lower-cased. The argument keeps its case, since words such as
        // "shader" and "deep" are compared exactly and paths may be printed back.
        Execute(Lower(name), arg, cmd);
    }
    if (!keep) inputCommand.clear();
}

void PerformanceAnalyzer::Execute(const std::string& name, const std::string& arg, const std::string& line) {
    if (name == "cls") {
        commandLog.clear();
    } else if (name == "wireframe") {
        if (assets::CameraManager* m = assets::CameraManager::Main()) m->WireFrame = !m->WireFrame;
        else AddLog("Can not found main camera.");
    } else if (name == "gc") {
        // The word may stand anywhere in the argument, so the form "gc (deep)", whose argument
        // keeps its parentheses, works too.
        bool deep = arg.find("deep") != std::string::npos;
        assets::AssetManager::RefreshAsync(deep);
        AddLog(deep ? "Asset clean-up started (deep)." : "Asset clean-up started.");
    } else if (name == "ui") {
        GameObject* boot = BootNode();
        // The search does not look at the active state, so a camera switched off by this command
        // is found again by the next one.
        Transform* cam = boot ? FindDeep(boot->transform(), "UICamera") : nullptr;
        if (!cam) AddLog("Can not found ui main camera.");
        else cam->gameObject()->SetActive(!cam->gameObject()->activeSelf());
    } else if (name == "opaque") {
        SwapMaterials("Opaque", kOpaqueShader, opaqueShaderMap, arg, name);
    } else if (name == "transparent") {
        SwapMaterials("Transparent", kTransparentShader, transparentShaderMap, arg, name);
    } else if (name == "fps") {
        // Without a boot node or an overlay on it the command does nothing and logs nothing.
        GameObject* boot = BootNode();
        if (auto* stats = boot ? boot->GetComponent<PerformanceStatistics>() : nullptr)
            stats->set_enabled(!stats->enabled());
    } else if (name == "active") {
        std::vector<std::string> parts;
        // Each round pushes a part before testing for the end, so even an empty argument yields
        // one empty part and parts[0] below is valid. "A/B" yields "A" and "B".
        for (size_t at = 0;;) {
            size_t slash = arg.find('/', at);
            parts.push_back(arg.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
            if (slash == std::string::npos) break;
            at = slash + 1;
        }
        Transform* found = nullptr;
        // The break below leaves just the loop over one scene's roots; the !found condition here
        // ends the walk over the scenes.
        for (int i = 0; i < engine::SceneManager::sceneCount() && !found; ++i)
            if (engine::Scene* scene = engine::SceneManager::GetSceneAt(i))
                for (GameObject* root : scene->roots())
                    if (SameName(root->name(), parts[0]))
                        if ((found = FindPath(root->transform(), parts, 1))) break;
        if (!found) AddLog("Can not found the path object: " + arg);
        else found->gameObject()->SetActive(!found->gameObject()->activeSelf());
    } else if (name == "quit" || name == "exit" || name == "shutdown") {
        // These words close the console, not the game.
        engine::Destroy(this);
    } else {
        AddLog("Unrecognized command: " + line);
    }
}

// Two switches over the renderers whose shared material carries the given RenderType tag. The map
// remembers the swapped materials with their former shaders and so doubles as the "swapped" flag;
// opaque and transparent each have their own and can be switched independently.
void PerformanceAnalyzer::SwapMaterials(const std::string& renderType, const char* replacement, ShaderMap& map,
                                        const std::string& arg, const std::string& name) {
    std::vector<engine::Renderer*> renderers;
    auto typed = [&](engine::Material* m) { return m && m->GetTag("RenderType", true) == renderType; };
    if (arg == "shader") {
        // A filled map means the flat shader is in place, so this call puts the old shaders back.
        // Clearing the map makes the next call swap again.
        if (!map.empty()) {
            for (auto& [material, shader] : map)
                if (engine::Material* m = material.get()) m->set_shader(shader.get());  // destroyed ones are skipped
            map.clear();
            return;
        }
        // Looked up before anything changes, so a missing shader leaves the materials and the map
        // untouched.
        engine::Shader* flat = render::Shaders::Find(replacement);
        if (!flat) {
            AddLog(std::string("Can not found the shader: ") + replacement);
            return;
        }
        AllRenderers(renderers);
        for (engine::Renderer* r : renderers) {
            engine::Material* m = r->sharedMaterial();
            if (!typed(m)) continue;
            // Several renderers can share one material. Recording it a second time would store the
            // flat shader as its former one, and swapping back would then end on the flat shader.
            bool held = std::any_of(map.begin(), map.end(), [m](auto& e) { return e.first.get() == m; });
            if (held) continue;
            // The former shader must be recorded before set_shader replaces it.
            map.emplace_back(Ref<engine::Material>(m), Ref<engine::Shader>(m->shader()));
            m->set_shader(flat);
        }
    } else if (arg == "active") {
        // The flag is the command's own memory and is not read from the scene. A new entry starts
        // as false, so the first call shows the renderers and the second hides them.
        bool& shown = activeMap[renderType];
        shown = !shown;
        // The list includes inactive objects, without which hidden ones could not be shown again.
        AllRenderers(renderers);
        for (engine::Renderer* r : renderers)
            if (typed(r->sharedMaterial())) r->gameObject()->SetActive(shown);
    } else {
        AddLog("Usage: " + name + "(shader) swaps the shaders or back, " + name + "(active) shows or hides them");
    }
}

// ---- trigger ----

void PerformanceAnalyzerTrigger::OnMouseDown() {
    if (!app::GameApp::DebugToolsEnabled()) return;
    elapseTime = 0;
    isPress = true;
}

void PerformanceAnalyzerTrigger::OnMouseUp() { isPress = false; }

void PerformanceAnalyzerTrigger::OnMouseOver() {
    if (!isPress || !app::GameApp::DebugToolsEnabled()) return;
    // Unscaled time, so the hold also counts while the game's clock is slowed or stopped.
    elapseTime += engine::Time::unscaledDeltaTime();
    if (elapseTime < kHoldSeconds) return;
    // isPress stays set, so holding on for another three seconds toggles the console back.
    elapseTime = 0;
    Toggle();
}

void PerformanceAnalyzerTrigger::Toggle() {
    std::vector<engine::CanvasScaler*> scalers;
    engine::CanvasScaler* first = nullptr;
    // The scan ends at the first scaler in scene and root order, inactive ones included. While
    // that scaler stays first, the next toggle finds the console on the same node.
    for (int i = 0; i < engine::SceneManager::sceneCount() && !first; ++i)
        if (engine::Scene* scene = engine::SceneManager::GetSceneAt(i))
            for (GameObject* root : scene->roots()) {
                root->GetComponentsInChildren(true, scalers);
                if (!scalers.empty()) {
                    first = scalers.front();
                    break;
                }
            }
    if (!first) {
        Log::Error("Can not found out CanvasScaler component.");
        return;
    }
    GameObject* node = first->gameObject();
    if (auto* console = node->GetComponent<PerformanceAnalyzer>()) engine::Destroy(console);
    else node->AddComponent<PerformanceAnalyzer>();
}

// ---- statistics ----

void PerformanceStatistics::SetPingSource(PingSource source) { StatisticsS().ping = std::move(source); }
bool PerformanceStatistics::HasPingSource() { return bool(StatisticsS().ping); }

void PerformanceStatistics::OnEnable() {
    // self is a parameter because parameters are copied into the coroutine's frame. A capture
    // would live in the temporary lambda, which is gone by the time the routine resumes.
    routine_ = StartCoroutine([](PerformanceStatistics* self) -> engine::Routine {
        for (;;) {
            // The wait runs in game time but the rate is measured in unscaled time. At half speed
            // a 0.5 second wait takes one real second; 60 frames in it still read as 60 FPS.
            float start = engine::Time::unscaledTime();
            int frames = engine::Time::frameCount();
            co_await engine::WaitForSeconds(self->interval);
            float seconds = engine::Time::unscaledTime() - start;
            // No unscaled time passed (a paused clock): keep the last rate rather than divide by zero.
            float fps = seconds > 0 ? float(engine::Time::frameCount() - frames) / seconds : float(self->lastFPS);
            self->Sample(fps);
        }
    }(this));
    drawer_ = engine::Gui::AddDrawer([self = Ref<PerformanceStatistics>(this)] {
        if (PerformanceStatistics* s = self.get(); s && s->isActiveAndEnabled()) s->Draw();
    });
}

void PerformanceStatistics::OnDisable() {
    // The routine holds a plain pointer to this component, so it has to be stopped before the
    // component goes away.
    if (routine_) StopCoroutine(routine_);
    routine_ = {};
    if (drawer_) engine::Gui::RemoveDrawer(drawer_);
    drawer_ = 0;
}

void PerformanceStatistics::Sample(float fps) {
    // Converting NaN or an infinity to int is undefined, so such rates become 0 first.
    if (!std::isfinite(fps) || fps < 0) fps = 0;
    // The rate is cut to a whole number while the milliseconds use the full value: 59.9 shows 59
    // and 16.69 ms. The average is built from the cut number.
    lastFPS = int(fps);
    lastMillisecondsValue = fps > 0 ? 1000 / fps : 0;
    float sample = float(lastFPS);
    ++currentAverageSamples;
    if (averageSamples <= 0) {
        // Running mean without stored samples: after 60 the mean is 60, and a following 30 gives
        // 60 + (30 - 60) / 2 = 45.
        currentAverageRaw += (sample - currentAverageRaw) / float(currentAverageSamples);
    } else {
        if (accumulatedAverageSamples.size() != size_t(averageSamples))
            accumulatedAverageSamples.assign(size_t(averageSamples), 0);
        // A ring: with averageSamples at 50, sample 1 goes to slot 0, sample 50 to slot 49, and
        // sample 51 overwrites slot 0.
        accumulatedAverageSamples[size_t((currentAverageSamples - 1) % averageSamples)] = sample;
        float sum = 0;
        for (float v : accumulatedAverageSamples) sum += v;
        // Until the first window is full the sum is divided by the samples taken so far, so unused
        // zero slots do not pull the mean down: 60 and 30 give 90 / 2 = 45.
        currentAverageRaw = sum / float(std::min(currentAverageSamples, averageSamples));
    }
    lastAverageValue = int(std::lround(currentAverageRaw));
    lastAverageMillisecondsValue = lastAverageValue > 0 ? 1000.0f / float(lastAverageValue) : 0;
    fpsContent = fmt::format("FPS: {} [{:.2f} MS]\nAVG: {} [{:.2f} MS]", lastFPS, lastMillisecondsValue,
                             lastAverageValue, lastAverageMillisecondsValue);

    engine::MemoryStats m = engine::MemoryStats::Read();
    lastTotalValue = uint32_t(m.reserved);
    lastAllocatedValue = uint32_t(m.allocated);
    lastHeapValue = int64_t(m.heap);
    constexpr double kMB = 1.0 / (1024.0 * 1024.0);
    memContent = fmt::format("HEAP: {:.2f} MB\nALLOC: {:.2f} MB\nTOTAL: {:.2f} MB", double(lastHeapValue) * kMB,
                             double(lastAllocatedValue) * kMB, double(lastTotalValue) * kMB);

    if (const PingSource& source = StatisticsS().ping) {
        std::optional<int> ping = source();
        // The string is rebuilt just on a change. A source with no answer leaves the last ping on
        // screen.
        if (ping && *ping != lastPing) {
            lastPing = *ping;
            pingContent = fmt::format("\nPing: {}", lastPing);
        }
    }
}

void PerformanceStatistics::Draw() {
    using engine::Gui;
    if (!styleMade) {
        style.fontSize = 14;
        style.bold = true;
        styleMade = true;
    }
    float W = float(engine::Screen::width()), H = float(engine::Screen::height());
    float height = pingContent.empty() ? kHeight : kHeightWithPing;
    // The offset is a share of the screen, measured from the bottom-left corner. At 1920 by 1080
    // with 0.005 and no ping, x is 9.6 and y is 1080 - 99 - 5.4 = 975.6.
    engine::Rect box(offset.x * W, H - height - offset.y * H, kWidth, height);
    Gui::Box(box);
    engine::Color before = Gui::contentColor();
    // Works on a copy, so the three text colours do not leak into the public style.
    engine::GuiStyle s = style;
    s.textColor = engine::Color(0, 1, 0, 1);
    Gui::Label(engine::Rect(box.x + 10, box.y + 9, kWidth - 20, 36), fpsContent, s);
    s.textColor = engine::Color(1, 0.92f, 0.016f, 1);
    Gui::Label(engine::Rect(box.x + 10, box.y + 45, kWidth - 20, 54), memContent, s);
    if (!pingContent.empty()) {
        s.textColor = engine::Color(0, 1, 1, 1);
        // pingContent starts with a line break, so its words fall on the label's second line,
        // below the memory text, although the two label areas overlap.
        Gui::Label(engine::Rect(box.x + 10, box.y + 81, kWidth - 20, 36), pingContent, s);
    }
    Gui::set_contentColor(before);
}

VANTOR_DEFINE_TYPE(PerformanceAnalyzer, "PerformanceAnalyzer")
void PerformanceAnalyzer::Bind(engine::ClassBuilder<PerformanceAnalyzer>&) {}  // commands only, no script surface

VANTOR_DEFINE_TYPE(PerformanceAnalyzerTrigger, "PerformanceAnalyzerTrigger")
void PerformanceAnalyzerTrigger::Bind(engine::ClassBuilder<PerformanceAnalyzerTrigger>& b) {
    using T = PerformanceAnalyzerTrigger;
    b.Method("OnMouseDown", &T::OnMouseDown).Method("OnMouseUp", &T::OnMouseUp).Method("OnMouseOver", &T::OnMouseOver);
}

VANTOR_DEFINE_TYPE(PerformanceStatistics, "PerformanceStatistics")
void PerformanceStatistics::Bind(engine::ClassBuilder<PerformanceStatistics>& b) {
    using S = PerformanceStatistics;
    // These can change while the overlay runs: interval is read at each round of the routine,
    // averageSamples at each sample and offset at each draw.
    b.Field("interval", &S::interval).Field("offset", &S::offset).Field("averageSamples", &S::averageSamples);
}

}  // namespace vantor::ui
