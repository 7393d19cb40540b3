#pragma once

namespace vantor::services {

// Registers the services' script static modules (GameApp, InputProxy, Debug, NetProxy) after the
// assets library's. The last layer registration start-up runs; idempotent.
void RegisterServicesTypes();

}  // namespace vantor::services
