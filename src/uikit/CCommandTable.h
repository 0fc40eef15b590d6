#pragma once

#include <functional>
#include <map>
#include <vector>

// The one table of commands: each command id has a handler and an enabled-test, registered by the controller
// that owns the command. Menus, the tool bar, the key table and the command states all go through it.
class CCommandTable {
public:
    using Handler = std::function<void()>;
    using Test = std::function<bool()>;

    // Registers the owner of a command; a later registration of the same id replaces the earlier one. Without
    // an enabled-test the command is always enabled; without a checked-test it is never checked.
    void Register(int command, Handler handler, Test enabled = nullptr, Test checked = nullptr);
    // As Register, for a handler that checks its own enabling: Execute runs it even while the enabled-test
    // fails (a key bound to a command reaches it while its menu item is grey, and the handler decides).
    void RegisterSelfChecked(int command, Handler handler, Test enabled = nullptr, Test checked = nullptr);
    void Unregister(int command);

    bool Contains(int command) const;
    // Registered and its enabled-test passes.
    bool IsEnabled(int command) const;
    // Registered with a checked-test that passes.
    bool IsChecked(int command) const;
    bool IsCheckable(int command) const;
    // Runs the handler of an enabled (or self-checked) command; false when the command is unknown or
    // disabled.
    bool Execute(int command) const;
    // Every registered command, in increasing order.
    std::vector<int> Commands() const;

private:
    struct Entry {
        Handler handler;
        Test enabled;
        Test checked;
        bool selfChecked = false;
    };
    std::map<int, Entry> entries;
};
