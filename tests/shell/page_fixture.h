#pragma once
// A small page table made in the test itself: each file Brotli-compressed, or raw bytes for entries
// that must fail to decompress.
#include <string>
#include <utility>
#include <vector>

#include <brotli/encode.h>

#include "shell/page_table.h"

namespace shell::testing {

inline std::string brotli(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                        reinterpret_cast<const uint8_t*>(bytes.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

class PageFixture {
 public:
  PageFixture& add(std::string path, const std::string& content) { return add_raw(std::move(path), brotli(content)); }
  PageFixture& add_raw(std::string path, std::string stored) {
    entries_.emplace_back(std::move(path), std::move(stored));
    return *this;
  }
  // Valid until the fixture changes.
  PageTable table() {
    files_.clear();
    for (const auto& [path, stored] : entries_) {
      files_.push_back({path, reinterpret_cast<const unsigned char*>(stored.data()), stored.size()});
    }
    return PageTable(files_.data(), files_.size());
  }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
  std::vector<PageFile> files_;
};

}  // namespace shell::testing
