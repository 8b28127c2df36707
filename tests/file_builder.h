// Files that people keep beside their D88 images, built in code for the
// tests: archives of the common formats, a picture and a text, each as the
// format lays it out, so that a file is named by what it really is.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "d88_builder.h"

// The CRC-32 of zip, gzip and PNG.
uint32_t crc32_of(const Bytes& bytes);

// A zip archive of `files` (name, data), each stored as it is.
Bytes zip_archive(const std::vector<std::pair<std::string, Bytes>>& files);
// An LZH archive of one file stored as it is (method -lh0-, a level-0
// header).
Bytes lzh_archive(const std::string& name, const Bytes& data);
// A gzip file of `data`, in stored deflate blocks.
Bytes gzip_file(const Bytes& data);
// An empty 7z archive: its signature header, which names no further header.
Bytes seven_zip_archive();
// An empty RAR 5 archive: its signature, main header and end header.
Bytes rar_archive();
// A PNG picture of `width` x `height` pixels of RGB, a gradient.
Bytes png_picture(int width, int height);
// The bytes of `text`.
Bytes text_file(const std::string& text);
