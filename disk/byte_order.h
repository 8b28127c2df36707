// Little-endian field readers for the D88 container and the disk's directory.
// Values are built byte by byte, so the host's own byte order never matters.
#pragma once

#include <cstdint>

// The unsigned 16-bit value of p[0..1], first byte low: 0..65,535.
inline int read_le16(const unsigned char* p) {
  return static_cast<int>(static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8));
}

// The 32-bit value of p[0..3], first byte low, taken as signed. The value is
// built in unsigned arithmetic and only then reinterpreted (two's complement),
// so no bit pattern from a file can overflow a signed int.
inline int32_t read_le32(const unsigned char* p) {
  const uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                     (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  return static_cast<int32_t>(v);
}
