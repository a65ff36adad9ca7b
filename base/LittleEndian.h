// An unsigned little-endian field, as Windows image headers store theirs.
#pragma once

#include <cstddef>
#include <cstdint>

// The value of the count bytes (at most 4) from bytes, least significant first.
inline uint32_t LittleEndian(const uint8_t* bytes, size_t count)
{
    uint32_t value = 0;
    for (size_t i = count; i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}
