#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/math/Color.h"
#include "engine/math/Vector4.h"
#include "variables/NObject.h"

namespace vantor::engine {
class GameObject;
class Object;
}  // namespace vantor::engine

namespace vantor::director {

// The scene node a variable holds (a node, or the node of a component), or null.
engine::GameObject* NodeOf(const std::shared_ptr<CoreFoundation::NObject>& variable);

// The five material setters of one target, from the installed fetchers or the fallback below.
struct MaterialSetters {
    std::function<void(int, float)> setFloat;
    std::function<void(int, engine::Color)> setColor;
    std::function<void(int, engine::Vector4)> setVec4;
    std::function<void(int, engine::Object*)> setTexture;
    std::function<void(const std::string&, bool)> setMacro;

    // Fetches every setter still missing from the installed fetchers.
    void FetchMissing(engine::GameObject* node, bool floats, bool colors, bool vectors, bool textures, bool macros);
    // Setters that write the node's renderer's own material instance (each missing one), when the
    // renderer and its material exist. They hold the renderer weakly: gone, they write nothing.
    void FallBackToRenderer(engine::GameObject* node);
    void Forget() { *this = {}; }
};

}  // namespace vantor::director
