#pragma once

namespace vantor::services {

// Registers the services' script static modules (GameApp, InputProxy, Debug, NetProxy, Scene,
// CSObjectMgr, IDPolicy) and the local player's object finder after the
// assets library's. The last layer registration start-up runs; idempotent.
void RegisterServicesTypes();

}  // namespace vantor::services
