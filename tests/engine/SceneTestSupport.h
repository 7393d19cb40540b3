#pragma once
// Shared fixture for the scene-graph suites: a clean scene state per test and a trace of
// lifecycle calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/EngineTypes.h"
#include "engine/scene/Transform.h"

namespace scenetest {

inline std::vector<std::string>& Trace() {
    static std::vector<std::string> t;
    return t;
}

inline std::string Joined() {
    std::string s;
    for (auto& e : Trace()) s += (s.empty() ? "" : " ") + e;
    return s;
}

class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        vantor::engine::RegisterEngineTypes();
        Trace().clear();
    }
};

}  // namespace scenetest
