/*
 * Keeps one entry per command id in an ordered map, holding its handler, an optional enabled-test,
 * an optional checked-test and a self-checked flag. Registering an id again overwrites its entry.
 * Each query looks up the id and treats an unknown id as disabled and unchecked.
 */
#include "uikit/CCommandTable.h"

#include <utility>

void CCommandTable::Register(int command, Handler handler, Test enabled, Test checked) {
    entries[command] = Entry{std::move(handler), std::move(enabled), std::move(checked), false};
}

void CCommandTable::RegisterSelfChecked(int command, Handler handler, Test enabled, Test checked) {
    entries[command] = Entry{std::move(handler), std::move(enabled), std::move(checked), true};
}

void CCommandTable::Unregister(int command) {
    entries.erase(command);
}

bool CCommandTable::Contains(int command) const {
    return entries.count(command) != 0;
}

bool CCommandTable::IsEnabled(int command) const {
    auto it = entries.find(command);
    // An empty enabled-test counts as passing, so only a present test that returns false disables
    // a registered command.
    return it != entries.end() && (!it->second.enabled || it->second.enabled());
}

bool CCommandTable::IsChecked(int command) const {
    auto it = entries.find(command);
    return it != entries.end() && it->second.checked && it->second.checked();
}

bool CCommandTable::IsCheckable(int command) const {
    auto it = entries.find(command);
    // Checkable means a checked-test exists, whatever it returns at the moment.
    return it != entries.end() && static_cast<bool>(it->second.checked);
}

bool CCommandTable::Execute(int command) const {
    auto it = entries.find(command);
    // A self-checked entry skips its enabled-test here. Every entry still needs a handler.
    if (it == entries.end() || !it->second.handler ||
        (!it->second.selfChecked && it->second.enabled && !it->second.enabled())) {
        return false;
    }
    // The handler may replace its own entry; run a copy so that it outlives the replacement.
    Handler handler = it->second.handler;
    handler();
    return true;
}

std::vector<int> CCommandTable::Commands() const {
    std::vector<int> ids;
    // The map iterates in ascending key order, so the ids come out sorted.
    ids.reserve(entries.size());
    for (const auto& e : entries) {
        ids.push_back(e.first);
    }
    return ids;
}
