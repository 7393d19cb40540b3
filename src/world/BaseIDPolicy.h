#pragma once
#include "engine/core/TypeHooks.h"
#include <cstdint>

#include "engine/core/TypeInfo.h"

namespace vantor::GameWorld {

// Game ids: bits 49-51 base type (0 player, 1 npc, 2 item), 44-48 sub type, 12-43 class id, 0-11
// org id (npcs) or scene uid (items). Pure functions; the checks raise ArgumentError.
struct BaseIDPolicy {
    static void CheckBaseType(uint8_t baseType);
    static void CheckSubType(uint8_t subType);
    static uint8_t MakeType(uint8_t baseType, uint8_t subType);
    static uint8_t Type(int64_t id) { return uint8_t((uint64_t(id) >> 44) & 0xFF); }
    static uint8_t BaseType(int64_t id) { return uint8_t((uint64_t(id) >> 49) & 0x7); }
    static uint8_t SubType(int64_t id) { return BaseType(id) == 1 ? uint8_t((uint64_t(id) >> 44) & 0x1F) : uint8_t(9); }
    static bool IsNpc(int64_t id) { return BaseType(id) == 1; }
    static bool IsItem(int64_t id) { return BaseType(id) == 2; }
    static bool IsPlayer(int64_t id) { return BaseType(id) == 0; }
    VANTOR_STATIC_LIBRARY()

protected:
    // The built id. The low field enters as its whole 16-bit pattern and is added, so a negative
    // one carries into the class id: GenID(3, 7, -1) has class id 22 and org id 4095.
    static int64_t Build(uint64_t baseType, uint8_t subType, int32_t classID, int16_t low) {
        return int64_t(((baseType << 49) | (uint64_t(subType) << 44) | (uint64_t(uint32_t(classID)) << 12)) +
                       uint64_t(uint16_t(low)));
    }
    static int32_t ClassID(int64_t id) { return int32_t(uint32_t((uint64_t(id) >> 12) & 0xFFFFFFFFu)); }
    static int16_t Low12(int64_t id) { return int16_t(uint64_t(id) & 0xFFF); }
};

struct NpcIDPolicy : BaseIDPolicy {
    static void CheckOrgID(int16_t orgID);
    static int64_t GenID(uint8_t subType, int32_t classID, int16_t orgID);
    static int32_t GetClassID(int64_t id) { return ClassID(id); }
    static int16_t GetOrgID(int64_t id) { return Low12(id); }
    VANTOR_STATIC_LIBRARY()
};

struct ItemIDPolicy : BaseIDPolicy {
    static void CheckSceneUID(int16_t sceneUID);
    static int64_t GenID(uint8_t subType, int32_t classID, int16_t sceneUID);
    static int32_t GetClassID(int64_t id) { return ClassID(id); }
    static int16_t GetSceneUID(int64_t id) { return Low12(id); }
    VANTOR_STATIC_LIBRARY()
};

// A scene id: line number in bits 16-31, scene number in bits 0-15.
struct SceneIDPolicy {
    static int32_t GenID(int16_t lineNo, int16_t sceneNo) {
        return int32_t((uint32_t(uint16_t(lineNo)) << 16) | uint16_t(sceneNo));
    }
    static int16_t GetLineNo(int32_t id) { return int16_t(uint32_t(id) >> 16); }
    static int16_t GetSceneNo(int32_t id) { return int16_t(uint32_t(id) & 0xFFFF); }
    VANTOR_STATIC_LIBRARY()
};

}  // namespace vantor::GameWorld
