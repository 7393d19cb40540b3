#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/sdk/SDKManager.h"

namespace vantor::services {

// What the dev adapter does: the prefixes it claims, how it starts and how it answers. Read from
// an answer file (docs/sdk.md) or given by a test.
struct DevSDKScript {
    struct Answer {
        std::string command;  // a full name, or "<prefix>.*" for every command of the prefix
        bool decline = false;  // refuse the command instead of claiming it
        engine::VariantList values;
        int afterFrames = 1;  // 0: inside the command's own call
    };
    std::vector<std::string> prefixes = {"Account", "Stats", "Voice", "Misc"};
    int priority = 0;
    bool initOk = true;
    int initAfterFrames = 0;
    std::map<std::string, std::string> initArgs;
    std::vector<Answer> answers;  // the first that matches a command is used

    // FormatError naming `where` and the fault.
    static DevSDKScript Parse(std::string_view json, const std::string& where);
};

// One command the dev adapter received.
struct DevSDKRecord {
    std::string name;  // full name
    engine::VariantList values;
};

// Shared by the dev adapter's instances (one per prefix) of one run.
struct DevSDKSession {
    DevSDKScript script;
    std::vector<DevSDKRecord> received;
};

// Stands in for the platform's account, payment, analytics, voice and device SDKs, which cannot
// run here: claims the prefixes it is given, records and logs what it receives and answers as its
// script says. Switched on by a test (Use) or by the application argument "DevSDKAnswers", the
// resources path of an answer file; otherwise it makes no adapter at all.
class DevSDKAdapter final : public SDKAdapter {
public:
    DevSDKAdapter(std::shared_ptr<DevSDKSession> session, std::string prefix, bool publishesArgs);

    int Priority() const override { return session_->script.priority; }
    std::string Prefix() const override { return prefix_; }
    bool Initialize() override;
    bool Command(const std::string& shortName, std::span<const engine::Variant> parameters) override;

    // The registration's factory.
    static std::vector<std::shared_ptr<SDKAdapter>> MakeAdapters();
    // Switches the adapter on for this runtime's next start-up.
    static void Use(DevSDKScript script);
    // The running session, or null.
    static std::shared_ptr<DevSDKSession> Session();
    // Answers `fullName` now through the instance of its prefix; false when none claims it.
    static bool Answer(const std::string& fullName, engine::VariantList values);

    static constexpr const char* kAnswersArg = "DevSDKAnswers";

private:
    void Report();
    std::shared_ptr<DevSDKSession> session_;
    std::string prefix_;
    bool publishesArgs_;
};

}  // namespace vantor::services
