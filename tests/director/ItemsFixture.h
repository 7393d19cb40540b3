#pragma once
// Timelines built around the library items under test: a player (node 1, component 2) with a
// global track (node 4) and an actor track (node 12) whose group targets node "Actor" (node 30),
// plus the test's own nodes.
#include <string>

#include "DirectorFixture.h"

namespace directortest {

struct TimelineText {
    std::string playerFields;  // extra DirectorPlayer fields, each followed by a comma
    std::string globalItems;  // child nodes of the global track
    std::string actorItems;  // child nodes of the actor track
    std::string nodes;  // more child nodes of the root
    std::string actorAgent = R"({"uObject": {"ref": 30}})";
    float duration = 2;

    std::string Text() const {
        return R"({"format": "vantor-prefab", "version": 1, "name": "Items", "objects": [
  {"id": 1, "name": "Items", "components": [{"id": 2, "type": "DirectorPlayer", "fields": {)" +
               playerFields + R"("autoPlay": false, "stopMethod": "Nothing", "duration": )" + std::to_string(duration) +
               R"(}}], "children": [
    {"id": 3, "name": "Global", "components": [{"type": "DirectorGlobalGroup"}], "children": [
      {"id": 4, "name": "Track", "components": [{"type": "DirectorGlobalTrack"}], "children": [)" +
               globalItems + R"(]}]},
    {"id": 10, "name": "Actors", "components": [{"type": "DirectorActorGroup", "fields": {"targetAgent": )" +
               actorAgent + R"(}}], "children": [
      {"id": 12, "name": "ActorTrack", "components": [{"type": "DirectorActorTrack"}], "children": [)" +
               actorItems + R"(]}]},
    {"id": 30, "name": "Actor", "transform": {"id": 31}})" +
               (nodes.empty() ? std::string() : ",\n    " + nodes) + R"(
  ]}]})";
    }
};

// One item node: `{"name": name, "components": [{"type": type, "fields": {fields}}]}`.
inline std::string Item(const std::string& name, const std::string& type, const std::string& fields) {
    return R"({"name": ")" + name + R"(", "components": [{"type": ")" + type + R"(", "fields": {)" + fields + "}}]}";
}

class ItemsFixture : public DirectorFixture {
protected:
    DirectorPlayer* Load(const TimelineText& t) {
        root = Place(t.Text());
        return root->GetComponent<DirectorPlayer>();
    }
    engine::GameObject* Node(const std::string& path) { return Child(root, path); }
    // Plays, then moves to t in the next frame.
    void PlayTo(DirectorPlayer* p, float t) {
        p->Play();
        JumpTo(p, t);
    }
    void JumpTo(DirectorPlayer* p, float t) {
        p->Goto(t);
        Frame();
    }
    engine::GameObject* root = nullptr;
};

}  // namespace directortest
