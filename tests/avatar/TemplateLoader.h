#pragma once
// An asset loader over templates held by path: a synchronous load answers at once, an asynchronous
// one a frame later (as the real loaders do); a path it does not hold answers null.
#include <map>
#include <string>

#include "assets/AssetLoader.h"
#include "engine/runtime/Routine.h"
#include "engine/scene/GameObject.h"

namespace avatartest {

class TemplateLoader : public vantor::assets::AssetLoader {
public:
    std::map<std::string, vantor::engine::GameObject*> templates;
    bool IsExist(const std::string& name, const vantor::engine::TypeInfo*) override {
        return templates.count(name) > 0;
    }
    bool LoadScene(const std::string&) override { return true; }
    bool UnloadScene(const std::string&) override { return true; }

protected:
    vantor::engine::Object* LoadImpl(const std::string& name, const vantor::engine::TypeInfo*) override {
        auto it = templates.find(name);
        return it == templates.end() ? nullptr : it->second;
    }
    vantor::engine::Routine LoadAsyncImpl(vantor::assets::AssetHandle::Ptr context) override {
        co_await vantor::engine::Next();
        context->Complete({vantor::engine::Variant(LoadImpl(context->Name(), nullptr))});
    }
    void UnloadImpl(const std::string&) override {}
    vantor::engine::Routine LoadSceneAsyncImpl(vantor::assets::AssetSceneHandle::Ptr c) override {
        c->Complete();
        co_return;
    }
    vantor::engine::Routine UnloadSceneAsyncImpl(vantor::assets::AssetSceneHandle::Ptr c) override {
        c->Complete();
        co_return;
    }
};

}  // namespace avatartest
