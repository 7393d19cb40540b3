#pragma once
#include "framework/boot/App.h"
#include "framework/values/Delegate.h"
#include "framework/application/Whether.h"

namespace vantor::assets {

// Runs a component's Prepare and Initialize once: at once when the application object exists,
// else at the application's Preparing and Initializing votes (one-shot handlers that cast no vote).
class AppStartHook {
public:
    template <class C>
    void Attach(C* self) {
        if (CoreFoundation::App::Instance()) {
            self->Prepare();
            self->Initialize();
            return;
        }
        preparing_ = Vote([this, self](CoreFoundation::Whether&) {
            CoreFoundation::App::Preparing() -= preparing_;
            self->Prepare();
        });
        initializing_ = Vote([this, self](CoreFoundation::Whether&) {
            CoreFoundation::App::Initializing() -= initializing_;
            self->Initialize();
        });
        CoreFoundation::App::Preparing() += preparing_;
        CoreFoundation::App::Initializing() += initializing_;
    }
    // A component destroyed before the votes must not be called by them.
    void Detach() {
        CoreFoundation::App::Preparing() -= preparing_;
        CoreFoundation::App::Initializing() -= initializing_;
    }

private:
    using Vote = CoreFoundation::Delegate<void(CoreFoundation::Whether&)>;
    Vote preparing_, initializing_;
};

}  // namespace vantor::assets
