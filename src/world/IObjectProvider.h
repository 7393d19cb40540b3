#pragma once
#include <cstdint>
#include <functional>

namespace vantor::GameWorld {

class BaseObject;

// How the area-of-interest and display-limit logic reaches the world's objects.
class IObjectProvider {
public:
    virtual ~IObjectProvider() = default;
    virtual void ForEach(const std::function<void(BaseObject*)>& func) = 0;
    virtual BaseObject* GetObjectByGameID(int64_t id) = 0;
    virtual void RequestShowObject(int64_t id, bool isShow) = 0;
};

}  // namespace vantor::GameWorld
