/*
 * Keeps the installed shader cache in one function-local static, so callers of Get receive a
 * usable object: a null install, or none before first use, puts a NullShaderCache there, whose
 * warning is logged once.
 */
#include "assets/ShaderCache.h"

#include "framework/log/Log.h"

namespace vantor::assets {

namespace {
std::shared_ptr<IShaderCache>& Installed() {
    static std::shared_ptr<IShaderCache> c;
    return c;
}
}  // namespace

void NullShaderCache::Note() {
    if (logged_) return;
    logged_ = true;
    CoreFoundation::Log::Warning("NullShaderCache: no shader cache is installed; shaders are not cached");
}

void ShaderCache::Install(std::shared_ptr<IShaderCache> cache) {
    Installed() = cache ? std::move(cache) : std::make_shared<NullShaderCache>();
}

IShaderCache& ShaderCache::Get() {
    if (!Installed()) Installed() = std::make_shared<NullShaderCache>();
    return *Installed();
}

}  // namespace vantor::assets
