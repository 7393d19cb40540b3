-- Message framing of the demo: the header is dir, type (bytes), id (16 bits) and the send time
-- stamp (32 bits), written field by field with the binary protocol on a buffer of our own; the
-- body follows as one protocol string.
local wire = {}

wire.DIR, wire.TYPE = 1, 2
wire.LOGIN, wire.CHAT = 1, 2

-- A new buffer holding the whole message, ready for NetLinkBase.Send.
function wire.Encode(id, stamp, body)
    local buf = MemoryBuffer.New(64)
    local p = LuaBinaryProtocol.New()
    p:Assign(buf)
    p:WriteByte(wire.DIR)
    p:WriteByte(wire.TYPE)
    p:WriteI16(id)
    p:WriteI32(stamp)
    p:WriteString(body or "")
    return buf
end

-- The body of a received message: the network layer has read the header already.
function wire.Decode(buf)
    local p = LuaBinaryProtocol.New()
    p:Assign(buf)
    return p:ReadString()
end

-- The message id of an op code (dir << 24 | type << 16 | id).
function wire.IdOf(op)
    return op % 65536
end

return wire
