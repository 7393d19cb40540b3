/*
 * Binds the node pool to scripts under the name ObjectSpawner. Scripts deal in plain node pointers
 * while the pool holds weak Refs, so the lambdas convert on the way in and back again on the way
 * out. Script functions are wrapped as delegates to listen to the pool's events, and the wrapped
 * function is also what identifies a handler for removal.
 */
#include "framework/pool/ObjectSpawner.h"

#include "engine/core/TypeRegistry.h"

namespace vantor::CoreFoundation {

VANTOR_DEFINE_SYSTEM_TYPE(NodeSpawner, "ObjectSpawner", void)

namespace {

using engine::GameObject;
using Node = engine::Ref<GameObject>;

// The iterator-range constructor makes one Ref per pointer; null entries are kept here and skipped
// by Build when it adopts items.
std::vector<Node> Nodes(const std::vector<GameObject*>& list) { return {list.begin(), list.end()}; }

// A script handler of the pool's node events: called with the node, removed by its function.
Delegate<void(Node)> NodeHandler(const engine::CallablePtr& f) {
    return Delegate<void(Node)>::Script(f, [f](Node n) {
        engine::Variant arg = engine::VariantTraits<GameObject*>::To(n.get());
        std::vector<engine::Variant> results;
        // The span views the single local arg, so it is valid only during the call; whatever the
        // handler returns is discarded.
        f->Invoke(std::span<const engine::Variant>(&arg, 1), results);
    });
}

}  // namespace

void NodeSpawner::Bind(engine::ClassBuilder<NodeSpawner>& b) {
    using Builder = std::function<GameObject*(GameObject*)>;
    // A pool made without a template spawns null until Build supplies one.
    b.StaticMethod("New", [] { return std::make_shared<NodeSpawner>(); })
        .StaticMethod(
            "New",
            [](Builder builder) {
                if (!builder) return std::make_shared<NodeSpawner>();
                // The adapter hands the script the raw template and wraps its answer. If the
                // script returns nil, the pool's Instance falls back to the engine's own copy.
                return std::make_shared<NodeSpawner>([builder](const Node& t) { return Node(builder(t.get())); });
            })
        .StaticMethod("New",
                      [](GameObject* templ, int count) { return std::make_shared<NodeSpawner>(Node(templ), count); })
        .StaticMethod("New",
                      [](GameObject* templ, std::vector<GameObject*> items) {
                          return std::make_shared<NodeSpawner>(Node(templ), Nodes(items));
                      })
        .StaticMethod("Destory", [](GameObject* instance) { Destory(Node(instance)); });
    // Setting Capacity can only grow the pool, and needs a template: with 5 items, 8 adds 3 copies
    // and 3 changes nothing.
    b.Property("IncreaseMode", &NodeSpawner::IncreaseMode, &NodeSpawner::SetIncreaseMode)
        .Property("ResidueCount", &NodeSpawner::ResidueCount)
        .Property("Template", [](NodeSpawner& s) { return s.Template().get(); })
        .Property(
            "UserData", [](NodeSpawner& s) { return s.UserData; },
            [](NodeSpawner& s, engine::Variant v) { s.UserData = std::move(v); })
        .Property("Capacity", &NodeSpawner::Capacity, &NodeSpawner::SetCapacity)
        .Method("Build", [](NodeSpawner& s, GameObject* templ, int count) { return s.Build(Node(templ), count); })
        .Method("Build", [](NodeSpawner& s, GameObject* templ,
                            std::vector<GameObject*> items) { return s.Build(Node(templ), Nodes(items)); })
        .Method("Spawn", [](NodeSpawner& s) { return s.Spawn().get(); })
        .Method("Recycle", [](NodeSpawner& s, GameObject* instance) { return s.Recycle(Node(instance)); })
        .Method("RecycleAll", &NodeSpawner::RecycleAll)
        .Method("DestroyAll", &NodeSpawner::DestroyAll)
        .Method("Rebuild", &NodeSpawner::Rebuild)
        .Method("Instance", [](NodeSpawner& s, GameObject* templ) { return s.Instance(Node(templ)).get(); })
        .Method("Foreach", [](NodeSpawner& s, std::function<bool(GameObject*, bool)> functor) {
            // Tested up front so that a nil functor is reported even for an empty pool, where the
            // loop would never call it.
            if (!functor) throw NullReferenceError("ObjectSpawner.Foreach: the functor is nil");
            s.Foreach([&](const Node& n, bool used) { return functor(n.get(), used); });
        });
    // These four events share the signature taking a node, so one loop over member pointers
    // registers them; Completed carries no argument and is bound separately below.
    for (const auto& entry :
         {std::pair{"Builded", &NodeSpawner::Builded}, std::pair{"Spawned", &NodeSpawner::Spawned},
          std::pair{"Recycled", &NodeSpawner::Recycled}, std::pair{"Destroying", &NodeSpawner::Destroying}}) {
        auto event = entry.second;  // a plain variable: lambdas may not capture structured bindings everywhere
        b.Event(
            entry.first,
            [event](NodeSpawner& s, const engine::CallablePtr& f) {
                if (f) (s.*event).Add(NodeHandler(f));
            },
            [event](NodeSpawner& s, const engine::CallablePtr& f) {
                // The wrapper built here is a new one; it matches the one added earlier because
                // both carry f.
                if (f) (s.*event).Remove(NodeHandler(f));
            });
    }
    b.Event(
        "Completed",
        [](NodeSpawner& s, const engine::CallablePtr& f) {
            if (f)
                s.Completed.Add(Delegate<void()>::Script(f, [f] {
                    std::vector<engine::Variant> results;
                    f->Invoke({}, results);
                }));
        },
        [](NodeSpawner& s, const engine::CallablePtr& f) {
            // Removal goes by f alone, so the body can stay empty.
            if (f) s.Completed.Remove(Delegate<void()>::Script(f, [] {}));
        });
}

}  // namespace vantor::CoreFoundation
