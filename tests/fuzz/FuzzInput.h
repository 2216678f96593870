#pragma once
// What the fuzz targets share: the input split into lines or written to a file, host bytes
// as wide text, and a check that stops the run with the broken property named.
#include "TestSupport.h"
#include "base/HostText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace fimfuzz {

// The input split at each newline; a final line without one counts too.
inline std::vector<std::string> lines(const uint8_t* data, size_t size) {
  std::vector<std::string> result(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      result.emplace_back();
    } else {
      result.back() += static_cast<char>(data[i]);
    }
  }
  return result;
}

// The line, or the empty text past the last one.
inline std::string line(const std::vector<std::string>& all, size_t index) {
  return index < all.size() ? all[index] : std::string();
}

// Writes the bytes to the file of that name in this run's temporary directory; gives its path.
inline std::string inputFile(const uint8_t* data, size_t size, const std::string& name) {
  static const fimtest::TempDir directory;
  const std::string path = directory.path() + "/" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
  return path;
}

// Bytes as the module sees host text: UTF-8, other bytes as U+DC00 + byte.
inline std::wstring wide(const std::string& bytes) { return base::fromHostBytes(bytes); }

inline void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

}  // namespace fimfuzz
