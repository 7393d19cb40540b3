#include "net/NetStates.h"

namespace vantor::net {

// Each entry is defined beside its module's state (VANTOR_STATE).
extern const engine::StateType kQuickLZState, kNetLinkState, kNetClientLinkState, kNetParserState, kMsgHeaderState,
    kLuaSerializeHelperState, kLuaSerializeState, kNetManagerState;

// Made top to bottom, cleared and dropped bottom to top. The manager is last: its Clear ends the
// links and joins the send and I/O threads first, while the settings, codecs and protocol objects
// those threads read are still there.
engine::StateList NetStates() {
    static const engine::StateType* const list[] = {
        &kQuickLZState,      &kNetLinkState,    &kNetClientLinkState,
        &kNetParserState,    &kMsgHeaderState,  &kLuaSerializeHelperState,
        &kLuaSerializeState, &kNetManagerState,
    };
    return list;
}

}  // namespace vantor::net
