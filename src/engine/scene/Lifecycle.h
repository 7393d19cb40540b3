#pragma once
#include <exception>
#include <functional>
#include <vector>

#include "engine/core/Ref.h"

namespace vantor::engine {

class Behaviour;
class Component;
class GameObject;

// Destroys an object at the end of the frame (it keeps working until then). Destroying a Transform
// destroys its game object. Null and already-destroyed objects are ignored.
void Destroy(Object* obj);
// Destroys at once: OnDisable, then OnDestroy, then the object (and its subtree) is freed. Other
// objects (textures, meshes, ...) go to the destroyer of their owner; `allowDestroyingAssets` lets
// it free assets loaded from content too.
void DestroyImmediate(Object* obj, bool allowDestroyingAssets = false);

// The frame passes over behaviours and the deferred-destroy queue. One set per runtime; the Player
// drives it. Behaviours run in the order they were enabled.
class Lifecycle {
public:
    static void RunFixedUpdate();
    // Start for behaviours not yet started, then Update for every enabled, started behaviour.
    static void RunStartAndUpdate();
    static void RunLateUpdate();
    static void ApplicationPause(bool paused);
    static void ApplicationFocus(bool focused);
    static void ApplicationQuit();
    // Frees everything Destroy queued (also what OnDestroy queues meanwhile).
    static void ProcessDestroys();
    static size_t pendingDestroyCount();
    static size_t enabledBehaviourCount();

    // Runs a user callback; an exception is logged to the engine console and swallowed, so one
    // faulty component does not stop the frame.
    template <class F>
    static void Guarded(const Object* who, const char* what, F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            Report(who, what, e);
        }
    }
    static void Report(const Object* who, const char* what, const std::exception& e);

    // Frees an object that is not part of a scene, on behalf of its owner (the asset or render
    // layer); returns false for objects it does not own. Owners are asked in the order added.
    using ObjectDestroyer = std::function<bool(Object* obj, bool allowDestroyingAssets)>;
    static int AddObjectDestroyer(ObjectDestroyer d);
    static void RemoveObjectDestroyer(int token);

    // The runtime's teardown: every listed behaviour forgets its place in the list.
    static void UnlistAll();

private:
    friend class Component;
    friend class Behaviour;
    friend class GameObject;
    friend void Destroy(Object*);
    friend void DestroyImmediate(Object*, bool);
    static void Activated(Component* c);  // node became active in the hierarchy
    static void Deactivated(Component* c);  // node became inactive
    static void Enable(Behaviour* b);
    static void Disable(Behaviour* b);
    static void List(Behaviour* b);
    static void Unlist(Behaviour* b);
    static void DestroyComponentNow(Component* c);
    static void DestroyGameObjectNow(GameObject* go);
    static void Compact();
    template <class F>
    static void ForEachListed(F f);
};

}  // namespace vantor::engine
