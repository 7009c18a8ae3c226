// Files embedded into the executable at build time, found by base name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace trez {

struct EmbeddedResource {
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

// One per generated table; constructed before main.
struct ResourceRegistration {
    ResourceRegistration(const EmbeddedResource* table, std::size_t count);
};

// The bytes of an embedded file; throws std::runtime_error naming it if absent.
std::span<const std::uint8_t> FindResource(std::string_view name);
bool HasResource(std::string_view name);

// Replaces (or adds) a resource's bytes for the rest of the process. Tests use
// it to feed malformed data through the real loading path. Bytes found before
// stay valid.
void OverrideResource(std::string_view name, std::string bytes);

}  // namespace trez
