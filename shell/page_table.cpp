#include "shell/page_table.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include <brotli/decode.h>

namespace shell {

namespace {

constexpr std::size_t kStep = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

}  // namespace

std::optional<std::string> brotli_decode(std::span<const unsigned char> compressed, std::size_t size_hint) {
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::string out;
  // Growing by doubling would touch about twice the file's size in fresh pages, per request.
  out.reserve(size_hint);
  unsigned char buffer[kStep];
  const unsigned char* next_in = compressed.data();
  const unsigned char* const end = next_in + compressed.size();
  std::size_t available_in = 0;
  for (;;) {
    // Feed the input one step at a time, as if it were read through a 4 KiB buffer.
    if (available_in == 0) available_in = std::min<std::size_t>(kStep, static_cast<std::size_t>(end - next_in));
    unsigned char* next_out = buffer;
    std::size_t available_out = kStep;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), kStep - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the entry is not what it claims to be.
        if (next_in != end) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (next_in == end) return std::nullopt;  // truncated
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

struct PageTable::Decoded {
  std::once_flag once;
  std::shared_ptr<const std::string> bytes;
};

PageTable::PageTable(const PageFile* files, std::size_t count)
    : files_(files), count_(count), decoded_(new Decoded[count]) {}

const PageFile* PageTable::find(std::string_view path) const {
  // A dozen entries: a scan costs nothing next to one decode.
  for (const PageFile& file : files()) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

std::optional<std::string> PageTable::lookup(std::string_view path) const {
  const PageFile* file = find(path);
  if (file == nullptr) return std::nullopt;
  return brotli_decode({file->data, file->size}, file->original_size);
}

std::shared_ptr<const std::string> PageTable::shared(std::string_view path) const {
  const PageFile* file = find(path);
  if (file == nullptr) return nullptr;
  Decoded& slot = decoded_[static_cast<std::size_t>(file - files_)];
  std::call_once(slot.once, [&] {
    if (auto bytes = brotli_decode({file->data, file->size}, file->original_size)) {
      slot.bytes = std::make_shared<const std::string>(std::move(*bytes));
    }
  });
  return slot.bytes;
}

std::size_t PageTable::compressed_bytes() const {
  std::size_t total = 0;
  for (const PageFile& file : files()) total += file.size;
  return total;
}

}  // namespace shell
