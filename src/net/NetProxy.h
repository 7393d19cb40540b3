#pragma once
#include <functional>
#include <memory>
#include <string>

#include <thrift/protocol/TProtocol.h>

#include "engine/script/LuaRef.h"
#include "framework/data/MemoryBuffer.h"
#include "net/NetClientLink.h"

namespace vantor::net {

// What the scripts' network library needs from the network layer: opening links, the message
// dispatcher and the message-protocol factory. The script binding wraps these as they are.
class NetProxy {
public:
    static std::shared_ptr<NetClientLink> Connect(const std::string& ip, uint16_t port, bool reusable,
                                                  bool needCheckValid, bool isEncrypt, bool isCompress);

    // Every message goes to fn(linkID, typeId, sendTimeStamp, buffer) as a protected call on the
    // main thread; the buffer's read position is just after the message header. The buffer is a
    // script object when its type is registered for scripts, else a string of its unread bytes. A
    // script error is logged and the pump goes on. Null removes the dispatcher (messages are then
    // dropped).
    static void SetLuaMsgDispatcher(engine::LuaFunctionPtr fn);
    // The message protocol comes from fn() from now on; its result must be a LuaBinaryProtocol or
    // LuaCompactProtocol object over a MemoryBuffer. Install it before the first message header is
    // parsed.
    static void SetPrococolCreater(engine::LuaFunctionPtr fn);
};

}  // namespace vantor::net
