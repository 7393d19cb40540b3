#pragma once
#include <atomic>
#include <cstddef>
#include <memory>

namespace vantor::CoreFoundation {

// The registrations of the singleton classes (Singleton<T>, SingletonComponent<T>,
// GameCommon::Singleton<T>) belong to the runtime: every class has a key fixed for the process,
// and the runtime's table holds the registered instance of each key and the objects the classes
// made themselves. Those objects are destroyed, newest first, when the runtime clears (every
// state still alive). Outside any runtime nothing is registered and registering does nothing.
// Main thread only.
class SingletonSlots {
public:
    template <class Class>
    static size_t Key() {
        static const size_t key = NextKey();
        return key;
    }
    static void* Get(size_t key);
    static void Set(size_t key, void* instance);
    // Clears the registration only while it is `instance`.
    static void Unset(size_t key, void* instance);
    // Hands an object a class made to the runtime.
    static void Own(std::shared_ptr<void> made);
    // Destroys the registered instance when the runtime owns it; clears the registration either way.
    static void Destroy(size_t key);

private:
    static size_t NextKey();
};

}  // namespace vantor::CoreFoundation
