#pragma once
#include <cstdint>
#include <string>

#include "engine/core/Callable.h"
#include "engine/core/TypeHooks.h"
#include "engine/core/Variant.h"

namespace vantor::services {

// The scripts' asset module (`Asset`): loads through the asset manager with clones made for the
// scripts, text and configuration files, scene changes with their clean-up, the bundle loader's
// switches, memory clean-up, and zip extraction, synchronous or on one worker thread that the
// main thread polls once a frame. Main thread only, but for that worker.
class AssetProxy {
    VANTOR_STATIC_LIBRARY()
public:
    // Forms of Load: count copies of name, then func(instances, data), or func(table, instances,
    // data) when `table` is not nothing. ArgumentError without func.
    static void Load(const std::string& name, int32_t count, engine::Variant data, engine::Variant table,
                     bool withTable, const engine::CallablePtr& func);
    // callback(true, text) or callback(false); callback(false) in the next frame when the asset
    // manager gives no handle.
    static void LoadTextAsync(const std::string& name, const engine::CallablePtr& callback);
    static void ResourcesLoadTextAsync(const std::string& name, const engine::CallablePtr& callback);
    static void LoadScene(const std::string& name, engine::Variant data, engine::Variant table,
                          const engine::CallablePtr& func);
    static void UnloadScene(const std::string& name, engine::Variant table, const engine::CallablePtr& func);
    static void CleanupAssets(bool deepMode, engine::Variant table, bool withTable, const engine::CallablePtr& func);

    // "\" read as "/", one "/" at the end.
    static std::string NormaliseFolder(const std::string& dir);
    // ZipError (a script error) on any failure, naming a refused entry.
    static void DecompressFileZIP(const std::string& file, const std::string& dir);
    // False while an extraction runs, until its end has been reported (endCallBack is then never
    // called); else true, and endCallBack(0 or 1) once the worker has ended, polled once a frame
    // from the next frame on.
    static bool DecompressFileZIPAsync(const std::string& file, const std::string& dir,
                                       const engine::CallablePtr& endCallBack);
    static bool IsDecompressing();
};

}  // namespace vantor::services
