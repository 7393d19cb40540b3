/*
 * Adapts script functions to two native hooks: the manager's unhandled-message handler and the
 * parser's protocol creator. Each setter wraps the function in a lambda holding a reference to it,
 * which lasts until the hook is replaced or cleared. Script errors in the dispatcher end in the
 * log, while errors from the protocol creator travel on to whoever asked for a protocol.
 */
#include "net/NetProxy.h"

#include "engine/core/TypeRegistry.h"
#include "engine/script/LuaException.h"
#include "framework/log/Log.h"
#include "net/LuaBinaryProtocol.h"
#include "net/LuaCompactProtocol.h"
#include "net/MsgHeader.h"
#include "net/NetManager.h"
#include "net/NetParser.h"

namespace vantor::net {

using CoreFoundation::Log;
using CoreFoundation::MemoryBuffer;

namespace {

// Expects a call already begun on fn, since either path only pushes one argument. The shared_ptr
// built here has an empty owner and carries just the address, so releasing the script object never
// frees the link's buffer.
void ProxyPushBuffer(engine::LuaFunction& fn, MemoryBuffer& buffer) {
    if (const engine::TypeInfo* type = engine::TypeRegistry::Instance().Find("MemoryBuffer");
        type && fn.state().IsRegistered(*type)) {
        // The buffer is the link's, reused for the next message; scripts read it during the call.
        fn.Push(engine::Variant(engine::SystemObject{std::shared_ptr<void>(std::shared_ptr<void>(), &buffer), type}));
        return;
    }
    lua_State* L = fn.L();
    // Lua copies the bytes, so unlike the object form this string stays valid after the call.
    lua_pushlstring(L, reinterpret_cast<const char*>(buffer.Data() + buffer.ReadPos()), size_t(buffer.Size()));
}

// The type name is compared before each cast because a static cast from void checks nothing. The
// result shares ownership with s->ptr.
std::shared_ptr<apache::thrift::protocol::TProtocol> ProxyToProtocol(const engine::Variant& v) {
    if (v.kind() == engine::VariantKind::System) {
        const engine::SystemObject* s = &v.AsSystem();
        if (s->ptr && s->type && s->type->name == "LuaBinaryProtocol")
            return std::static_pointer_cast<LuaBinaryProtocol>(s->ptr);
        if (s->ptr && s->type && s->type->name == "LuaCompactProtocol")
            return std::static_pointer_cast<LuaCompactProtocol>(s->ptr);
    }
    throw InvalidOperationError("NetProxy: the protocol creator must return a LuaBinaryProtocol or LuaCompactProtocol");
}

}  // namespace

std::shared_ptr<NetClientLink> NetProxy::Connect(const std::string& ip, uint16_t port, bool reusable,
                                                 bool needCheckValid, bool isEncrypt, bool isCompress) {
    // The four flags fill LinkOptions by position, so their order must follow that type's.
    return NetManager::Instance().Connect(ip, port, {reusable, needCheckValid, isEncrypt, isCompress});
}

void NetProxy::SetLuaMsgDispatcher(engine::LuaFunctionPtr fn) {
    if (!fn) {
        NetManager::Instance().UnhandledMsgHandler = nullptr;
        return;
    }
    NetManager::Instance().UnhandledMsgHandler = [fn](uint64_t linkID, MsgHeader& header, MemoryBuffer& packet) {
        // A function that is no longer alive drops the message without a log entry.
        if (!fn->IsAlive()) return;
        try {
            fn->BeginPCall();
            // The cast keeps all 64 bits, but an id of 2^63 or more becomes a negative number.
            fn->Push(engine::Variant(int64_t(linkID)));
            fn->Push(engine::Variant(int64_t(header.typeId)));
            fn->Push(engine::Variant(int64_t(header.sendTimeStamp)));
            ProxyPushBuffer(*fn, packet);
            fn->PCall();
            fn->EndPCall();
        } catch (const engine::LuaException& e) {
            Log::Error(std::string("NetProxy: message dispatcher: ") + e.what());
        }
    };
}

void NetProxy::SetPrococolCreater(engine::LuaFunctionPtr fn) {
    if (!fn) {
        NetParser::SetProtocolCreator(nullptr);
        return;
    }
    // The script function runs anew for every protocol requested, not once at installation.
    NetParser::SetProtocolCreator([fn]() -> std::shared_ptr<apache::thrift::protocol::TProtocol> {
        std::vector<engine::Variant> results;
        fn->Call({}, &results);
        if (results.empty()) throw InvalidOperationError("NetProxy: the protocol creator returned nothing");
        // Only the first result is looked at; extra ones are ignored.
        return ProxyToProtocol(results.front());
    });
}

}  // namespace vantor::net
