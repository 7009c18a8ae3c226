#include "platform/core/resources.h"

#include <map>
#include <stdexcept>

namespace trez {
namespace {

struct Entry {
    const unsigned char* data;
    std::size_t size;
};

std::map<std::string, Entry, std::less<>>& Table() {
    static std::map<std::string, Entry, std::less<>> table;
    return table;
}

std::map<std::string, std::string, std::less<>>& Overrides() {
    static std::map<std::string, std::string, std::less<>> overrides;
    return overrides;
}

}  // namespace

ResourceRegistration::ResourceRegistration(const EmbeddedResource* table, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) Table()[table[i].name] = Entry{table[i].data, table[i].size};
}

std::span<const std::uint8_t> FindResource(std::string_view name) {
    if (auto o = Overrides().find(name); o != Overrides().end())
        return {reinterpret_cast<const std::uint8_t*>(o->second.data()), o->second.size()};
    auto it = Table().find(name);
    if (it == Table().end()) throw std::runtime_error("Ressource introuvable : " + std::string(name));
    return {it->second.data, it->second.size};
}

bool HasResource(std::string_view name) {
    return Overrides().count(name) != 0 || Table().count(name) != 0;
}

void OverrideResource(std::string_view name, std::string bytes) {
    Overrides()[std::string(name)] = std::move(bytes);
}

}  // namespace trez
