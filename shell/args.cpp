/*
 * Builds command arguments from either a JSON value or a byte payload, and reads typed values out
 * of them by key. Every typed reader goes through lookup, which refuses byte payloads and missing
 * required keys, and then checks the JSON type. On a mismatch the reader builds its refusal
 * through invalid, whose text names the key, the command, the value as describe_unexpected puts
 * it, and what was expected.
 */
#include "shell/args.h"

#include <cmath>
#include <limits>

namespace shell {

// Leaves bytes_ empty, so is_bytes is false and lookup searches this value.
Args Args::from_json(std::string command, nlohmann::json value) {
  Args a;
  a.command_ = std::move(command);
  a.value_ = std::move(value);
  return a;
}

// value_ stays null, and lookup refuses every key with the bytes-payload text, even for
// optional_string.
Args Args::from_bytes(std::string command, std::vector<std::uint8_t> bytes) {
  Args a;
  a.command_ = std::move(command);
  a.bytes_ = std::move(bytes);
  return a;
}

std::string describe_unexpected(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case nlohmann::json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_float: {
      // JSON text of the number keeps its shortest round-trip form ("1.5", "2.0").
      std::string text = v.dump();
      // A float whose text has no point or exponent gets ".0" appended, so the message still reads
      // as a floating point number.
      if (text.find_first_of(".eE") == std::string::npos) text += ".0";
      return "floating point `" + text + "`";
    }
    case nlohmann::json::value_t::string: return "string " + v.dump();
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

Result<const nlohmann::json*> Args::lookup(std::string_view key, bool required) const {
  if (bytes_) {
    return Error{"command " + command_ + " expected a value for key " + std::string(key) +
                 " but the IPC call used a bytes payload"};
  }
  const nlohmann::json* found = nullptr;
  // A value that is not an object has no keys: a required key is then reported missing and an
  // optional one reads as absent.
  if (value_.is_object()) {
    auto it = value_.find(std::string(key));
    if (it != value_.end()) found = &*it;
  }
  if (!found && required) return Error{"command " + command_ + " missing required key " + std::string(key)};
  // The pointer points into value_ and stays valid only while this Args lives.
  return found;
}

Error Args::invalid(std::string_view key, const nlohmann::json& got, std::string_view expected) const {
  std::string kind = "invalid type: ";
  // An integer refused by u32 is of the right kind but out of range, so -1 gives "invalid value:
  // integer `-1`, expected u32", while 1.5 gives "invalid type: floating point `1.5`".
  if (got.is_number_integer() && expected == "u32") kind = "invalid value: ";
  return Error{"invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + kind +
               describe_unexpected(got) + ", expected " + std::string(expected)};
}

Result<std::string> Args::string(std::string_view key) const {
  auto v = lookup(key, true);
  if (!v) return Error{v.error()};
  if (!(*v)->is_string()) return invalid(key, **v, "a string");
  return (*v)->get<std::string>();
}

Result<std::optional<std::string>> Args::optional_string(std::string_view key) const {
  auto v = lookup(key, false);
  if (!v) return Error{v.error()};
  if (!*v || (*v)->is_null()) return std::optional<std::string>{};
  if (!(*v)->is_string()) return invalid(key, **v, "a string");
  return std::optional<std::string>{(*v)->get<std::string>()};
}

Result<std::uint32_t> Args::u32(std::string_view key) const {
  auto v = lookup(key, true);
  if (!v) return Error{v.error()};
  const nlohmann::json& j = **v;
  if (j.is_number_unsigned()) {
    auto n = j.get<std::uint64_t>();
    // Both integer kinds are range-checked, so 4294967296 or -1 falls through to the refusal
    // below.
    if (n <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(n);
  } else if (j.is_number_integer()) {
    auto n = j.get<std::int64_t>();
    if (n >= 0 && n <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(n);
  }
  return invalid(key, j, "u32");
}

Result<bool> Args::boolean(std::string_view key) const {
  auto v = lookup(key, true);
  if (!v) return Error{v.error()};
  if (!(*v)->is_boolean()) return invalid(key, **v, "a boolean");
  return (*v)->get<bool>();
}

Result<nlohmann::json> Args::array(std::string_view key) const {
  auto v = lookup(key, true);
  if (!v) return Error{v.error()};
  if (!(*v)->is_array()) return invalid(key, **v, "a sequence");
  return **v;
}

}  // namespace shell
