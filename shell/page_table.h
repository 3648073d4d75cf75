#pragma once
// The pages built into the program: a read-only map from absolute path to Brotli-compressed bytes.
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shell {

struct PageFile {
  std::string_view path;  // absolute, e.g. "/index.html"
  const unsigned char* data;  // Brotli stream
  std::size_t size;
  // Uncompressed size when known (0: unknown). Only a capacity hint: the result is allocated once, so a
  // request touches no more fresh memory than the file needs.
  std::size_t original_size = 0;
};

class PageTable {
 public:
  // The files must outlive the table (they are normally static data).
  PageTable(const PageFile* files, std::size_t count);

  // The uncompressed bytes, or nothing when the path is absent or its bytes fail to decompress.
  // Decompressed anew on every call: nothing is cached.
  std::optional<std::string> lookup(std::string_view path) const;

  // The same bytes, decompressed on the first call for each file and shared from then on, so that
  // serving a file again touches no fresh memory. Null when absent or corrupt. Thread-safe; copies of
  // the table share what has been decompressed.
  std::shared_ptr<const std::string> shared(std::string_view path) const;

  // The entry stored under `path`, still compressed.
  const PageFile* find(std::string_view path) const;
  std::span<const PageFile> files() const { return {files_, count_}; }
  std::size_t size() const { return count_; }
  std::size_t compressed_bytes() const;

 private:
  struct Decoded;

  const PageFile* files_;
  std::size_t count_;
  std::shared_ptr<Decoded[]> decoded_;  // one slot per file
};

// Streaming Brotli decode with 4096-byte input and output steps; nothing on a corrupt or truncated stream.
// `size_hint`: the expected decoded size, reserved up front (any size still decodes correctly).
std::optional<std::string> brotli_decode(std::span<const unsigned char> compressed, std::size_t size_hint = 0);

}  // namespace shell
