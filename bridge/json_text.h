#pragma once
// Writing JSON text directly: replies are built as text once, never as a
// document that is serialised again.
#include <cstdint>
#include <string>
#include <string_view>

namespace bridge {

bool is_valid_utf8(std::string_view bytes);
// Each ill-formed part (the longest start of a sequence that breaks off, or a stray byte)
// becomes one U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// `text` must be valid UTF-8.
void append_json_string(std::string& out, std::string_view text);
// `value` must be finite; written in its shortest round-trip form, with ".0"
// when it would otherwise read as an integer.
void append_json_double(std::string& out, double value);
void append_json_integer(std::string& out, std::int64_t value);
void append_json_unsigned(std::string& out, std::uint64_t value);

}  // namespace bridge
