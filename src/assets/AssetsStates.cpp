#include "assets/AssetsStates.h"

namespace vantor::assets {

// Each entry is defined beside its module's state (VANTOR_STATE).
extern const engine::StateType kBundleDefaultDecryptorState;
extern const engine::StateType kSimpleBundleLoaderState;
extern const engine::StateType kAssetLoaderState;
extern const engine::StateType kAssetDefaultLoaderState;
extern const engine::StateType kAssetManagerState;
extern const engine::StateType kNavMeshHelperState;
extern const engine::StateType kSceneManagerState;
extern const engine::StateType kCameraManagerState;

// Cleared bottom to top: the cameras let go of their nodes, the scenes unload, the installed loader
// shuts down (it may still close bundles and give back exclusive holds), and the bundles close last.
engine::StateList AssetsStates() {
    static const engine::StateType* const list[] = {
        &kBundleDefaultDecryptorState, &kSimpleBundleLoaderState, &kAssetLoaderState,  &kAssetDefaultLoaderState,
        &kAssetManagerState,           &kNavMeshHelperState,      &kSceneManagerState, &kCameraManagerState,
    };
    return list;
}

}  // namespace vantor::assets
