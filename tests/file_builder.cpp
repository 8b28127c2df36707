// Archives, a picture and a text, laid out byte by byte.
#include "file_builder.h"

#include <algorithm>

namespace {

void append_le16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void append_le32(Bytes& out, uint32_t v) {
  append_le16(out, v & 0xFFFF);
  append_le16(out, v >> 16);
}

void append_be32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<uint8_t>((v >> shift) & 0xFF));
  }
}

void append(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

void append(Bytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

// The CRC-16 of LZH archives (polynomial 0x8005, reflected).
uint16_t crc16_of(const Bytes& bytes) {
  uint32_t crc = 0;
  for (const uint8_t b : bytes) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
  }
  return static_cast<uint16_t>(crc);
}

// Deflate blocks that store `data` as it is, the last one marked final.
Bytes stored_deflate(const Bytes& data) {
  constexpr size_t kLongestBlock = 65535;
  Bytes out;
  size_t at = 0;
  do {
    const size_t length = std::min(kLongestBlock, data.size() - at);
    out.push_back(at + length == data.size() ? 1 : 0);  // BFINAL, BTYPE 00
    append_le16(out, static_cast<uint32_t>(length));
    append_le16(out, static_cast<uint32_t>(~length & 0xFFFF));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  } while (at < data.size());
  return out;
}

void append_png_chunk(Bytes& out, const std::string& type, const Bytes& data) {
  append_be32(out, static_cast<uint32_t>(data.size()));
  Bytes typed(type.begin(), type.end());
  append(typed, data);
  append(out, typed);
  append_be32(out, crc32_of(typed));
}

}  // namespace

uint32_t crc32_of(const Bytes& bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (const uint8_t b : bytes) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
  }
  return ~crc;
}

Bytes zip_archive(const std::vector<std::pair<std::string, Bytes>>& files) {
  constexpr uint32_t kVersion = 10;  // 1.0: stored files
  constexpr uint32_t kDate = 0x21;   // 1980-01-01
  Bytes out;
  Bytes central;
  for (const auto& [name, data] : files) {
    const auto offset = static_cast<uint32_t>(out.size());
    const uint32_t crc = crc32_of(data);
    const auto size = static_cast<uint32_t>(data.size());
    const auto name_length = static_cast<uint32_t>(name.size());
    append(out, Bytes{'P', 'K', 0x03, 0x04});
    append_le16(out, kVersion);
    append_le16(out, 0);  // flags
    append_le16(out, 0);  // stored
    append_le16(out, 0);  // time
    append_le16(out, kDate);
    append_le32(out, crc);
    append_le32(out, size);
    append_le32(out, size);
    append_le16(out, name_length);
    append_le16(out, 0);  // no extra field
    append(out, name);
    append(out, data);

    append(central, Bytes{'P', 'K', 0x01, 0x02});
    append_le16(central, kVersion);  // made by MS-DOS
    append_le16(central, kVersion);
    append_le16(central, 0);
    append_le16(central, 0);
    append_le16(central, 0);
    append_le16(central, kDate);
    append_le32(central, crc);
    append_le32(central, size);
    append_le32(central, size);
    append_le16(central, name_length);
    append_le16(central, 0);  // extra field
    append_le16(central, 0);  // comment
    append_le16(central, 0);  // disk
    append_le16(central, 0);  // internal attributes
    append_le32(central, 0);  // external attributes
    append_le32(central, offset);
    append(central, name);
  }
  const auto central_offset = static_cast<uint32_t>(out.size());
  append(out, central);
  append(out, Bytes{'P', 'K', 0x05, 0x06});
  append_le16(out, 0);
  append_le16(out, 0);
  append_le16(out, static_cast<uint32_t>(files.size()));
  append_le16(out, static_cast<uint32_t>(files.size()));
  append_le32(out, static_cast<uint32_t>(central.size()));
  append_le32(out, central_offset);
  append_le16(out, 0);  // no comment
  return out;
}

Bytes lzh_archive(const std::string& name, const Bytes& data) {
  Bytes header;  // from the method on
  append(header, std::string("-lh0-"));
  append_le32(header, static_cast<uint32_t>(data.size()));
  append_le32(header, static_cast<uint32_t>(data.size()));
  append_le32(header, 0x00210000);  // MS-DOS time: 1980-01-01 00:00
  header.push_back(0x20);           // archive attribute
  header.push_back(0);              // header level 0
  header.push_back(static_cast<uint8_t>(name.size()));
  append(header, name);
  append_le16(header, crc16_of(data));
  uint32_t sum = 0;
  for (const uint8_t b : header) {
    sum += b;
  }
  Bytes out = {static_cast<uint8_t>(header.size()), static_cast<uint8_t>(sum & 0xFF)};
  append(out, header);
  append(out, data);
  out.push_back(0);  // the end of the archive
  return out;
}

Bytes gzip_file(const Bytes& data) {
  Bytes out = {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0, 0x00, 0xFF};  // no name, no time, OS unknown
  append(out, stored_deflate(data));
  append_le32(out, crc32_of(data));
  append_le32(out, static_cast<uint32_t>(data.size()));
  return out;
}

Bytes seven_zip_archive() {
  Bytes out = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0x00, 0x04};
  // The next header's offset, size and CRC: none.
  const Bytes start(20, 0);
  append_le32(out, crc32_of(start));
  append(out, start);
  return out;
}

Bytes rar_archive() {
  Bytes out = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
  // Each header: its CRC-32, then its size, type and flags as one-byte
  // numbers, the rest counted in the size: the main header (type 1, no
  // archive flags), then the end of the archive (type 5, no flags).
  for (const Bytes& header : {Bytes{0x03, 0x01, 0x00, 0x00}, Bytes{0x03, 0x05, 0x00, 0x00}}) {
    append_le32(out, crc32_of(header));
    append(out, header);
  }
  return out;
}

Bytes png_picture(int width, int height) {
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  append_be32(ihdr, static_cast<uint32_t>(width));
  append_be32(ihdr, static_cast<uint32_t>(height));
  append(ihdr, Bytes{8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, not interlaced
  append_png_chunk(out, "IHDR", ihdr);
  Bytes rows;
  for (int y = 0; y < height; ++y) {
    rows.push_back(0);  // no filter
    for (int x = 0; x < width; ++x) {
      append(rows, Bytes{static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16), 0x80});
    }
  }
  // zlib: a header for a 32 KiB window and no preset dictionary, the
  // blocks, and the Adler-32 of the rows.
  Bytes zlib = {0x78, 0x01};
  append(zlib, stored_deflate(rows));
  uint32_t a = 1;
  uint32_t b = 0;
  for (const uint8_t byte : rows) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  append_be32(zlib, (b << 16) | a);
  append_png_chunk(out, "IDAT", zlib);
  append_png_chunk(out, "IEND", {});
  return out;
}

Bytes text_file(const std::string& text) { return Bytes(text.begin(), text.end()); }
