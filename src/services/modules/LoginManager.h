#pragma once
#include <functional>
#include <memory>
#include <string>

namespace vantor::engine {
class TypeRegistration;
}

namespace vantor::services {

// A login module: (code, user id, token); code 0 is success.
using LoginCallback = std::function<void(int32_t code, const std::string& userId, const std::string& token)>;

class LoginInterface {
public:
    virtual ~LoginInterface() = default;
    virtual void LoginIn(LoginCallback callback) = 0;
    virtual void LoginOut() = 0;
    virtual bool IsLoggedIn() = 0;
    virtual std::string GetCurrentToken() = 0;
    virtual std::string GetUserId() = 0;
    virtual std::string GetName() = 0;
};

// The registry of login modules (names unique, registration order) and the one in use, which
// stays in use from LoginIn to LoginOut whatever the login's outcome. Per runtime.
struct LoginManager {
    static constexpr int32_t kCodeInUse = 2;  // another login is in use
    static constexpr int32_t kCodeNoModule = 3;  // no module of that name

    static void AddLoginModle(std::shared_ptr<LoginInterface> module);
    static bool IsHaveLoginModle(const std::string& name);
    static void LoginIn(const std::string& name, LoginCallback callback);
    static void LoginOut();
    static bool IsLoggedIn();
    static std::string GetCurrentToken();
    static std::string GetUserId();

    // The scripts' `LoginManagerProxy`.
    static void Register(engine::TypeRegistration& r);
};

// The social-network login module, named "Facebook", over the installed social SDK.
class VantorFaceBook final : public LoginInterface, public std::enable_shared_from_this<VantorFaceBook> {
public:
    static constexpr const char* kName = "Facebook";

    void Init();
    void LoginIn(LoginCallback callback) override;
    void LoginOut() override;
    bool IsLoggedIn() override;
    std::string GetCurrentToken() override;
    std::string GetUserId() override;
    std::string GetName() override { return kName; }

private:
    LoginCallback loginIncallBack_;
};

}  // namespace vantor::services
