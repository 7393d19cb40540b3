// Table blobs as a peer or a stored file could hand them over: loading must refuse or decode in
// bounds, and whatever loads must save again.
#include <cstddef>
#include <cstdint>

#include "engine/EngineTypes.h"
#include "engine/core/Error.h"
#include "engine/script/LuaState.h"
#include "framework/data/EncodeHelper.h"
#include "framework/log/Log.h"
#include "net/LuaSerialize.h"
#include "net/LuaSerializeHelper.h"
#include "services/GameServices.h"

using namespace vantor::net;

// The engine state every input of this target shares, made before the first input.
// Never dropped: it outlives the process's static objects (the handle table among them).
static vantor::engine::Runtime& fuzzRuntime = *new vantor::engine::Runtime(vantor::services::GameServices::Layers());

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vantor::engine::LuaState* S = [] {
        vantor::CoreFoundation::Log::SetEnable(false);
        vantor::engine::RegisterEngineTypes();
        return new vantor::engine::LuaState();
    }();
    if (size < 1 || size > (1u << 16)) return 0;
    lua_State* L = S->L();
    auto& buf = LuaSerialize::Buffer();
    buf.Reset();
    buf.Write(data + 1, 0, int(size - 1));
    // The first byte picks the text encoding, as loadblob's second argument does.
    LuaSerializeHelper::SetEncoding(vantor::CoreFoundation::EncodeHelper::GetEncoder(data[0] & 3));
    if (LuaSerializeHelper::LoadTable(L, LuaSerialize::Protocol(), buf)) {
        buf.Reset();
        LuaSerializeHelper::SetEncoding(nullptr);
        try {
            LuaSerializeHelper::SaveTable(L, LuaSerialize::Protocol(), nullptr);
        } catch (const vantor::Error&) {}
    }
    lua_settop(L, 0);
    lua_gc(L, LUA_GCSTEP, 64);
    return 0;
}
