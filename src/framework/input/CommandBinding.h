/*
 * Defines commands, the arguments they travel with and the bindings that can take over their
 * execution. A command goes to CommandManager with optional parameters; bindings for its type
 * answer through CanExecuteEventArgs, and the one that claims it receives ExecutedEventArgs.
 * Handlers sit in CommandEvent lists and are removed by the id that Add returned. Commands and
 * parameters are held as raw pointers, so the caller must keep both alive for the whole dispatch.
 */
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/Variant.h"

namespace vantor::CoreFoundation {

// Command parameters: any values, or none at all (null).
using CommandParameters = const engine::VariantList*;

// A multicast callback list; handlers run in the order they were added.
template <class... A>
class CommandEvent {
public:
    using Handler = std::function<void(A...)>;
    // Ids start at 1 and grow with every Add, so the id of a removed handler is not handed out
    // again.
    uint64_t Add(Handler h) {
        handlers_.emplace_back(++lastId_, std::move(h));
        return lastId_;
    }
    bool Remove(uint64_t id) {
        for (auto it = handlers_.begin(); it != handlers_.end(); ++it)
            if (it->first == id) {
                handlers_.erase(it);
                return true;
            }
        return false;
    }
    bool HasHandlers() const { return !handlers_.empty(); }
    // A handler removed by an earlier one still runs in this round, and one added during the round
    // waits for the next call. With a reference type in A, each handler sees the changes made by
    // those before it.
    void operator()(A... args) const {
        auto copy = handlers_;  // a handler may add or remove handlers
        for (auto& [id, h] : copy) h(args...);
    }

private:
    std::vector<std::pair<uint64_t, Handler>> handlers_;
    uint64_t lastId_ = 0;
};

// When no binding claims the command, Dispatch calls Execute only if CanExecute returned true for
// the same parameters; code that calls Execute directly has to ask for itself.
class ICommand {
public:
    using CompletedHandler = std::function<void(CommandParameters)>;
    virtual ~ICommand() = default;
    virtual uint64_t AddExecuteCompleted(CompletedHandler h) = 0;
    virtual bool RemoveExecuteCompleted(uint64_t id) = 0;
    virtual bool CanExecute(CommandParameters parameters) = 0;
    virtual void Execute(CommandParameters parameters) = 0;
};

// A command that runs nothing itself: executing it raises ExecuteCompleted.
class GenericCommand : public ICommand {
public:
    CommandEvent<CommandParameters> ExecuteCompleted;

    uint64_t AddExecuteCompleted(CompletedHandler h) override { return ExecuteCompleted.Add(std::move(h)); }
    bool RemoveExecuteCompleted(uint64_t id) override { return ExecuteCompleted.Remove(id); }
    // Always true, so once Dispatch reaches its fallback the command raises ExecuteCompleted and
    // counts as handled.
    bool CanExecute(CommandParameters) override { return true; }
    void Execute(CommandParameters parameters) override {
        if (ExecuteCompleted.HasHandlers()) ExecuteCompleted(parameters);
    }
};

class NamedCommand : public GenericCommand {
public:
    explicit NamedCommand(std::string name) : name_(std::move(name)) {}
    NamedCommand(std::string name, CompletedHandler completed) : name_(std::move(name)) {
        ExecuteCompleted.Add(std::move(completed));
    }
    const std::string& Name() const { return name_; }

private:
    std::string name_;
};

class CommandEventArgs {
public:
    CommandEventArgs(ICommand* command, CommandParameters parameters);
    ICommand* Command() const { return command_; }
    CommandParameters Parameters() const { return parameters_; }
    // The first parameter, or nil without any.
    engine::Variant Parameter() const { return (*this)[0]; }
    // A null list and an index past the end both give nil, so handlers can read optional
    // parameters without a size check. With two parameters, index 1 gives the second and index 2
    // gives nil.
    engine::Variant operator[](size_t index) const {
        return parameters_ && index < parameters_->size() ? (*parameters_)[index] : engine::Variant();
    }

private:
    ICommand* command_;
    CommandParameters parameters_;
};

class CanExecuteEventArgs : public CommandEventArgs {
public:
    using CommandEventArgs::CommandEventArgs;
    // Dispatch passes one object to successive bindings, so a value set by one is what the next
    // starts with.
    bool CanExecute = false;
    bool ContinueRouting = false;
    // A handler that sets both flags accepts the command yet lets the walk go on to later
    // bindings.
    bool Handled() const { return CanExecute && !ContinueRouting; }
};

class ExecutedEventArgs : public CommandEventArgs {
public:
    using CommandEventArgs::CommandEventArgs;
    bool Handled = false;
};

using CanExecuteEventHandler = std::function<void(CanExecuteEventArgs&)>;
using ExecutedEventHandler = std::function<void(ExecutedEventArgs&)>;

// Handles the commands of one exact type.
class CommandBinding {
public:
    ICommand* Command = nullptr;  // not used for routing
    CommandEvent<CanExecuteEventArgs&> CanExecute;
    CommandEvent<ExecutedEventArgs&> Executed;

    // An empty type can be constructed, but AddBinding and RemoveBinding throw for it.
    explicit CommandBinding(std::optional<std::type_index> type) : type_(type) {}
    CommandBinding(const CommandBinding&) = delete;  // handlers may hold the binding itself
    CommandBinding& operator=(const CommandBinding&) = delete;
    virtual ~CommandBinding() = default;
    template <class T>
    static std::shared_ptr<CommandBinding> Create() {
        return std::make_shared<CommandBinding>(std::type_index(typeid(T)));
    }

    const std::optional<std::type_index>& type() const { return type_; }
    virtual void OnCanExecute(CanExecuteEventArgs& e);
    virtual void OnExecuted(ExecutedEventArgs& e);

private:
    std::optional<std::type_index> type_;
};

// Handles the named commands whose name equals its own.
class NamedCommandBinding : public CommandBinding {
public:
    NamedCommandBinding(std::string name, ExecutedEventHandler callback);
    void IsCanExecute(CanExecuteEventArgs& e) const;
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

class CommandManager {
public:
    static void AddBinding(const std::shared_ptr<CommandBinding>& binding);
    static bool RemoveBinding(const std::shared_ptr<CommandBinding>& binding);
    // True when a binding handled the command or the command executed itself.
    static bool Dispatch(ICommand* command, CommandParameters parameters = nullptr);

private:
    static std::map<std::type_index, std::vector<std::shared_ptr<CommandBinding>>>& bindingDict();
};

}  // namespace vantor::CoreFoundation
