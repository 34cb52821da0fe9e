/*
 * Draws random version 4 GUIDs from one process-wide std::random_device and formats them as text.
 */
#include "platform/Guid.h"

#include <cstdio>
#include <mutex>
#include <random>

namespace platform {

Guid CreateGuid() {
    // The device is shared by all callers, so the mutex keeps threads from drawing from it at
    // once.
    static std::mutex lock;
    static std::random_device device;
    std::array<uint8_t, 16> bytes{};
    {
        std::lock_guard<std::mutex> guard(lock);
        for (size_t i = 0; i < bytes.size(); i += 4) {
            const uint32_t r = device();
            for (size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<uint8_t>(r >> (8 * k));
        }
    }
    Guid g;
    // Packs the bytes most significant first: 12 34 56 78 becomes 0x12345678.
    g.Data1 = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
              static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
    g.Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    // Version 4 (random) in the top nibble of Data3; RFC 4122 variant in Data4[0].
    g.Data3 = static_cast<uint16_t>(((bytes[6] & 0x0F) | 0x40) << 8 | bytes[7]);
    for (size_t i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
    // Forces the top two bits to 10, so 0xC5 becomes 0x85.
    g.Data4[0] = static_cast<uint8_t>((g.Data4[0] & 0x3F) | 0x80);
    return g;
}

std::string GuidToString(const Guid& g) {
    // Room for the 38 characters and the terminating zero.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

}  // namespace platform
