#pragma once
// Clean render, scene, time, pipeline and console state per test, on the manual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "assets/CameraManager.h"
#include "engine/RenderTestSupport.h"
#include "engine/render/Shader.h"
#include "engine/runtime/Console.h"
#include "render/RenderPipelineCore.h"
#include "render/Shaders.h"
#include "support/NullAssetsServices.h"
#include "support/RenderStandIns.h"

namespace pipelinetest {

class PipelineFixture : public rendertest::RenderFixture {
protected:
    void SetUp() override {
        rendertest::RenderFixture::SetUp();
        ResetPipeline();
        vantor::engine::Console::SetEcho(false);
        vantor::engine::Console::StartCapture();
    }
    void TearDown() override {
        vantor::engine::Console::StopCapture();
        vantor::engine::Console::SetEcho(true);
        ResetPipeline();
        rendertest::RenderFixture::TearDown();
    }
    static void ResetPipeline() {
        vantor::engine::GraphicsSettings::set_renderPipelineAsset(nullptr);
    }
    // Console lines that contain `text`.
    static int Logged(const std::string& text) {
        int n = 0;
        for (auto& e : vantor::engine::Console::Captured())
            if (e.message.find(text) != std::string::npos) ++n;
        return n;
    }
    static bool On(const std::string& keyword) { return vantor::engine::Shader::IsKeywordEnabled(keyword); }

    vantor::testing::NullAssetsServices assetsServices;
    vantor::testing::RenderStandIns renderServices;  // a test sets a stand-in and installs it
};

}  // namespace pipelinetest
