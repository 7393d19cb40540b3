-- Message framing of the demo: the header is dir, type (bytes), id (16 bits) and the send time
-- stamp (32 bits), big-endian as the binary protocol writes them; the body follows as raw bytes.
local wire = {}

wire.DIR, wire.TYPE = 1, 2
wire.LOGIN, wire.CHAT = 1, 2

local function be16(v)
    v = v % 65536
    return string.char(math.floor(v / 256), v % 256)
end

local function be32(v)
    v = v % 4294967296
    return be16(math.floor(v / 65536)) .. be16(v % 65536)
end

function wire.Encode(id, stamp, body)
    return string.char(wire.DIR, wire.TYPE) .. be16(id) .. be32(stamp) .. (body or "")
end

-- The message id of an op code (dir << 24 | type << 16 | id).
function wire.IdOf(op)
    return op % 65536
end

return wire
