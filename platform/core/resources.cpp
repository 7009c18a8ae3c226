/*
 * Looks up byte blocks by name in two maps, trying overrides before the table filled by
 * ResourceRegistration. Lookups return views, not copies, so the bytes behind them must stay in
 * place. Replacing an override therefore changes only its map entry and leaves the old bytes
 * stored.
 */
#include "platform/core/resources.h"

#include <list>
#include <map>
#include <stdexcept>

namespace trez {
namespace {

struct Entry {
    const unsigned char* data;
    std::size_t size;
};

// Created on first use, so registrations that run before main find it constructed.
std::map<std::string, Entry, std::less<>>& Table() {
    static std::map<std::string, Entry, std::less<>> table;
    return table;
}

// Every override's bytes live as long as the process, as embedded ones do:
// a picture decoded when first shown may still point at bytes replaced since.
std::map<std::string, Entry, std::less<>>& Overrides() {
    static std::map<std::string, Entry, std::less<>> overrides;
    return overrides;
}

// A list never moves its elements; a short string may hold its bytes inside itself, so moving it
// would break earlier views.
std::list<std::string>& OverrideBytes() {
    static std::list<std::string> bytes;
    return bytes;
}

}  // namespace

ResourceRegistration::ResourceRegistration(const EmbeddedResource* table, std::size_t count) {
    // A name registered twice keeps the later entry.
    for (std::size_t i = 0; i < count; ++i) Table()[table[i].name] = Entry{table[i].data, table[i].size};
}

std::span<const std::uint8_t> FindResource(std::string_view name) {
    if (auto o = Overrides().find(name); o != Overrides().end())
        return {o->second.data, o->second.size};
    auto it = Table().find(name);
    if (it == Table().end()) throw std::runtime_error("Ressource introuvable : " + std::string(name));
    return {it->second.data, it->second.size};
}

bool HasResource(std::string_view name) {
    return Overrides().count(name) != 0 || Table().count(name) != 0;
}

void OverrideResource(std::string_view name, std::string bytes) {
    const std::string& kept = OverrideBytes().emplace_back(std::move(bytes));
    Overrides()[std::string(name)] = Entry{reinterpret_cast<const unsigned char*>(kept.data()), kept.size()};
}

}  // namespace trez
