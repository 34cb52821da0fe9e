#pragma once
// GUIDs: 128-bit identifiers with the Windows field layout, made from the
// system's entropy source (random, version 4, RFC 4122 variant).

#include <array>
#include <cstdint>
#include <string>

namespace platform {

struct Guid {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    std::array<uint8_t, 8> Data4{};

    bool operator==(const Guid&) const = default;
};

// A new random GUID.
Guid CreateGuid();

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex, 38 characters.
std::string GuidToString(const Guid& guid);

}  // namespace platform
