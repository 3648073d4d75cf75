#pragma once
// Reading named arguments of a page command, with the refusal texts pages see.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/result.h"

namespace shell {

class Args {
 public:
  // `command` is the name refusal texts speak of (for plugin commands, the
  // operation after the "|").
  static Args from_json(std::string command, nlohmann::json value);
  static Args from_bytes(std::string command, std::vector<std::uint8_t> bytes);

  Result<std::string> string(std::string_view key) const;
  // Absent or null reads as nothing.
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<std::uint32_t> u32(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<nlohmann::json> array(std::string_view key) const;

  const std::string& command() const { return command_; }
  bool is_bytes() const { return bytes_.has_value(); }
  const nlohmann::json& json() const { return value_; }

 private:
  Args() = default;
  // The value under `key`, or the refusal for a bytes payload / missing key.
  Result<const nlohmann::json*> lookup(std::string_view key, bool required) const;
  Error invalid(std::string_view key, const nlohmann::json& got, std::string_view expected) const;

  std::string command_;
  nlohmann::json value_;
  std::optional<std::vector<std::uint8_t>> bytes_;
};

// How the JSON reader names a value it did not expect: `integer `5``, `string "x"`, ...
std::string describe_unexpected(const nlohmann::json& value);

}  // namespace shell
