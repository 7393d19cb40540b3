/*
 * Turns shader property names into integer ids once, at static initialization, so that drawing
 * code can pass ids instead of strings. The names of the instanced arrays are kept as strings as
 * well, for callers that need the text, and the matching ids are made from those same strings so
 * the two cannot drift apart. Since the ids come from a run-time call, they are constants to the
 * reader but not constant expressions, and cannot serve as case labels or template arguments.
 */
#pragma once
#include <string>

#include "engine/render/Shader.h"

namespace vantor::render {

// Names of the per-instance arrays of instanced drawing. Defined before ShaderIDs, whose last four
// ids use them.
struct ShaderParamName {
    // These strings are built at run time, before main. The structs must stay in this order:
    // inline variables defined in the same order in each source file are initialized in that
    // order, which is what makes the strings ready when the last four ids read them.
    static inline const std::string WorldMatrixs = "_WorldMatrixs";
    static inline const std::string FrameParams = "_FrameParams";
    static inline const std::string AnimParams = "_AnimParams";
    static inline const std::string AnimTexSize = "_AnimTexSize";
};

// The ids of the shader properties the system sets, each the id of the field's name with a leading
// underscore, except DissolveTexST ("_DissolveTex_ST") and the last four (ShaderParamName).
struct ShaderIDs {
    // Runs during static initialization for every id below, so PropertyToID has to work before
    // main and may not rely on anything set up at start-up. A static in a source file that is
    // defined after including this header can read the ids, as they are initialized first.
    static int Id(const std::string& name) { return engine::Shader::PropertyToID(name); }
    static inline const int MainTex = Id("_MainTex");
    static inline const int ScreenTex = Id("_ScreenTex");
    static inline const int ExposureTex = Id("_ExposureTex");
    static inline const int LumTex = Id("_LumTex");
    static inline const int SampleLumTex = Id("_SampleLumTex");
    static inline const int SampleTex = Id("_SampleTex");
    static inline const int BloomTex = Id("_BloomTex");
    static inline const int BloomTex0 = Id("_BloomTex0");
    static inline const int BloomTex1 = Id("_BloomTex1");
    static inline const int BloomTex2 = Id("_BloomTex2");
    static inline const int BloomTex3 = Id("_BloomTex3");
    static inline const int NormalTex = Id("_NormalTex");
    static inline const int BlurStarTex = Id("_BlurStarTex");
    static inline const int AnimTex = Id("_AnimTex");
    static inline const int Threshold = Id("_Threshold");
    static inline const int ClearColor = Id("_ClearColor");
    static inline const int Downsample256x256 = Id("_Downsample256x256");
    static inline const int Downsample128x128 = Id("_Downsample128x128");
    static inline const int Downsample64x64 = Id("_Downsample64x64");
    static inline const int Downsample16x16 = Id("_Downsample16x16");
    static inline const int Downsample4x4 = Id("_Downsample4x4");
    static inline const int Downsample1x1 = Id("_Downsample1x1");
    static inline const int MainTexSize = Id("_MainTexSize");
    static inline const int MainTexRect = Id("_MainTexRect");
    static inline const int BlurDir = Id("_BlurDir");
    static inline const int BlurWeights = Id("_BlurWeights");
    static inline const int BlackColor = Id("_BlackColor");
    static inline const int ScreenGlabTexture = Id("_ScreenGlabTexture");
    static inline const int RefractTexture = Id("_RefractTexture");
    static inline const int ShadowTexture = Id("_ShadowTexture");
    static inline const int ShadowTextureSize = Id("_ShadowTextureSize");
    static inline const int ShadowDepthTexture = Id("_ShadowDepthTexture");
    static inline const int ShadowMatrix = Id("_ShadowMatrix");
    static inline const int ShadowParams = Id("_ShadowParams");
    static inline const int MainLightDir = Id("_MainLightDir");
    static inline const int MainLightColor = Id("_MainLightColor");
    static inline const int SceneTintColor = Id("_SceneTintColor");
    static inline const int Tint = Id("_Tint");
    static inline const int AddColor = Id("_AddColor");
    static inline const int AlphaTest = Id("_AlphaTest");
    static inline const int DissolveRange = Id("_DissolveRange");
    static inline const int DissolvePower = Id("_DissolvePower");
    static inline const int DissolveGlow = Id("_DissolveGlow");
    static inline const int DissolveColor = Id("_DissolveColor");
    static inline const int DissolveTimeScale = Id("_DissolveTimeScale");
    static inline const int DissolveTexST = Id("_DissolveTex_ST");
    static inline const int DissolveTex = Id("_DissolveTex");
    static inline const int LutifyParams = Id("_LutifyParams");
    static inline const int LookupTex = Id("_LookupTex");
    static inline const int GhostShadowParam0 = Id("_GhostShadowParam0");
    static inline const int GhostShadowParam1 = Id("_GhostShadowParam1");
    static inline const int GhostShadowTime = Id("_GhostShadowTime");
    static inline const int HighlightEdgeParams = Id("_HighlightEdgeParams");
    static inline const int HighlightColor = Id("_HighlightColor");
    static inline const int RippleParams = Id("_RippleParams");
    static inline const int RipplesData = Id("_RipplesData");
    static inline const int RippleTex = Id("_RippleTex");
    static inline const int BaseColor = Id("_BaseColor");
    static inline const int ShadowCenter = Id("_ShadowCenter");
    // Taken from the shared strings rather than from literals, so changing a name in
    // ShaderParamName changes the id with it.
    static inline const int WorldMatrixs = Id(ShaderParamName::WorldMatrixs);
    static inline const int FrameParams = Id(ShaderParamName::FrameParams);
    static inline const int AnimParams = Id(ShaderParamName::AnimParams);
    static inline const int AnimTexSize = Id(ShaderParamName::AnimTexSize);
    // Written by hand and equal to the number of ids above, from MainTex to AnimTexSize. Nothing
    // here checks it, so adding or removing an id means changing this number too.
    static constexpr int kCount = 63;
};

}  // namespace vantor::render
