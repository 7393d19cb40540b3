#pragma once
// What every benchmark of a program runs in: the client's runtime, its states and its services
// installed as a client run has them (a benchmark that needs a fresh one makes its own: runtimes
// nest).
#include "services/GameServices.h"

namespace vantor::benchsupport {

struct BenchRuntime {
    services::GameServices client;
    BenchRuntime() { client.Install(); }
};

}  // namespace vantor::benchsupport
