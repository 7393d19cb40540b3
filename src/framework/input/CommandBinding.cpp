/*
 * Routes a command to the bindings registered for its exact runtime type, held in one shared map
 * in the order they were added. Dispatch asks them in turn through OnCanExecute; the first that
 * leaves the arguments handled gets OnExecuted and ends the walk. If none claims the command, it
 * may execute itself. A null command, a null binding or a binding without a type throws
 * ArgumentError.
 */
#include "framework/input/CommandBinding.h"

#include <algorithm>

#include "engine/core/RuntimeState.h"

namespace vantor::CoreFoundation {

namespace {
[[noreturn]] void ThrowNull(const char* param) {
    throw ArgumentError(std::string("Value cannot be null. (Parameter '") + param + "')");
}
}  // namespace

CommandEventArgs::CommandEventArgs(ICommand* command, CommandParameters parameters)
    : command_(command), parameters_(parameters) {
    if (!command) ThrowNull("command");
}

void CommandBinding::OnCanExecute(CanExecuteEventArgs& e) {
    // Without CanExecute handlers, a binding that has Executed handlers accepts every command of
    // its type; one with neither leaves the arguments as they are.
    if (e.Handled()) return;
    if (CanExecute.HasHandlers()) CanExecute(e);
    else if (Executed.HasHandlers()) e.CanExecute = true;
}

void CommandBinding::OnExecuted(ExecutedEventArgs& e) {
    if (e.Handled || !Executed.HasHandlers()) return;
    Executed(e);
    e.Handled = true;
}

NamedCommandBinding::NamedCommandBinding(std::string name, ExecutedEventHandler callback)
    : CommandBinding(std::type_index(typeid(NamedCommand))), name_(std::move(name)) {
    Executed.Add(std::move(callback));
    CanExecute.Add([this](CanExecuteEventArgs& e) { IsCanExecute(e); });
}

void NamedCommandBinding::IsCanExecute(CanExecuteEventArgs& e) const {
    auto* named = dynamic_cast<NamedCommand*>(e.Command());
    // Writes both outcomes: another name, or a command that is no NamedCommand, sets CanExecute to
    // false.
    e.CanExecute = named && named->Name() == name_;
}

namespace {
struct CommandState {
    std::map<std::type_index, std::vector<std::shared_ptr<CommandBinding>>> bindings;
    // Bindings hold handlers (script functions).
    void Clear() { bindings.clear(); }
};
engine::StateSlot<CommandState> commandState;
}  // namespace

VANTOR_STATE(kCommandState, "CommandManager", commandState);

std::map<std::type_index, std::vector<std::shared_ptr<CommandBinding>>>& CommandManager::bindingDict() {
    return commandState.Get("CommandManager").bindings;
}

void CommandManager::AddBinding(const std::shared_ptr<CommandBinding>& binding) {
    if (!binding) ThrowNull("commandBinding");
    if (!binding->type()) ThrowNull("commandBinding.Command");
    auto& list = bindingDict()[*binding->type()];
    // Duplicates are judged by pointer: the same binding is kept once, while two bindings with
    // equal names both stay and the earlier one is asked first.
    if (std::find(list.begin(), list.end(), binding) == list.end()) list.push_back(binding);
}

// A binding is found by the type it was added under, so any binding AddBinding took can be
// removed again (the `Command` property plays no part in routing).
bool CommandManager::RemoveBinding(const std::shared_ptr<CommandBinding>& binding) {
    if (!binding) ThrowNull("commandBinding");
    if (!binding->type()) ThrowNull("commandBinding.Command");
    auto it = bindingDict().find(*binding->type());
    if (it == bindingDict().end()) return false;
    auto& list = it->second;
    auto pos = std::find(list.begin(), list.end(), binding);
    if (pos == list.end()) return false;
    list.erase(pos);
    return true;
}

bool CommandManager::Dispatch(ICommand* command, CommandParameters parameters) {
    if (!command) ThrowNull("command");
    // typeid on the dereferenced pointer gives the dynamic type, so a binding added for a base
    // class does not see commands of a derived class.
    auto it = bindingDict().find(std::type_index(typeid(*command)));
    if (it == bindingDict().end()) return false;
    CanExecuteEventArgs canArgs(command, parameters);
    ExecutedEventArgs execArgs(command, parameters);
    // A handler may add or remove bindings: walk a copy taken once.
    auto bindings = it->second;
    for (auto& b : bindings) {
        b->OnCanExecute(canArgs);
        if (canArgs.Handled()) {
            b->OnExecuted(execArgs);
            // OnExecuted leaves this false when the binding has no Executed handlers; setting it
            // here lets the claim alone keep the command from executing itself.
            execArgs.Handled = true;
            break;
        }
    }
    if (!execArgs.Handled && command->CanExecute(parameters)) {
        command->Execute(parameters);
        execArgs.Handled = true;
    }
    return execArgs.Handled;
}

}  // namespace vantor::CoreFoundation
