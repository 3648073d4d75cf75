/*
 * Turns a JSON array of page values into SqlValues once per command, then binds them to each
 * prepared statement by that statement's own parameter names. to_sql_values checks the nesting
 * depth with nested_deeper_than before mapping each element through to_sql_value. bind_parameters
 * walks one statement's parameters in index order, resolving "?", "?N" and "$N" to a 1-based
 * position in the list through parameter_number, and binds each through bind_value. The unnumbered
 * counter it returns must be passed to the next statement of the same query.
 */
#include "bridge/values.h"

#include <sqlite3.h>

#include <charconv>
#include <string_view>
#include <utility>

namespace bridge {

bool nested_deeper_than(const nlohmann::json& value, std::size_t limit) {
  // Pending containers with their depth.
  std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&value, 1}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    // Only containers are depth-checked; scalars at any depth are skipped. For [[1]] with limit 1,
    // the outer array has depth 1 and passes, the inner one has depth 2 and makes the result true.
    if (depth > limit) return true;
    for (const auto& child : *node) {
      // Scalars are never pushed, and the visiting order does not matter because any node over the
      // limit ends the walk.
      if (child.is_structured()) pending.emplace_back(&child, depth + 1);
    }
  }
  return false;
}

SqlValue to_sql_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      return std::monostate{};
    case nlohmann::json::value_t::string:
      return value.get_ref<const std::string&>();
    case nlohmann::json::value_t::number_integer:
      // Integers become REAL, so magnitudes above 2^53 round: 9007199254740993 binds as
      // 9007199254740992.
      return static_cast<double>(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return static_cast<double>(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
      return value.get<double>();
    // Booleans, arrays and objects are dumped compactly; invalid UTF-8 in strings becomes U+FFFD
    // instead of throwing.
    default:
      // nlohmann::json keeps object members sorted by name, byte by byte.
      return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
}

Result<std::vector<SqlValue>> to_sql_values(const nlohmann::json& values) {
  if (!values.is_array()) return errors::protocol("the parameter values must be an array");
  // The parameter array itself counts as level 1, hence the +1: values may nest kMaxValueDepth
  // levels inside it.
  if (nested_deeper_than(values, kMaxValueDepth + 1)) {
    return errors::protocol("parameter values nested more than " + std::to_string(kMaxValueDepth) +
                            " levels deep");
  }
  std::vector<SqlValue> out;
  out.reserve(values.size());
  for (const auto& value : values) out.push_back(to_sql_value(value));
  return out;
}

namespace {

// The number of "?N"/"$N", or nothing when the rest is not a decimal number.
// Numbers too large to name any value read as the largest size.
std::optional<std::size_t> parameter_number(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    // from_chars stops at the first non-digit without failing, so this check is what rejects "3a"
    // as a whole.
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::size_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // SIZE_MAX always exceeds values.size(), so an oversized number stops binding like any number
  // past the end.
  if (ec == std::errc::result_out_of_range) return SIZE_MAX;
  return n;
}

Status bind_value(sqlite3_stmt* statement, int index, const SqlValue& value) {
  int rc = SQLITE_OK;
  if (const auto* text = std::get_if<std::string>(&value)) {
    // The values outlive the statement's run; bindings are cleared right after it.
    rc = sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
  } else if (const auto* real = std::get_if<double>(&value)) {
    rc = sqlite3_bind_double(statement, index, *real);
  } else {
    rc = sqlite3_bind_null(statement, index);
  }
  if (rc != SQLITE_OK) return errors::database(sqlite3_db_handle(statement));
  return success();
}

}  // namespace

Result<std::size_t> bind_parameters(sqlite3_stmt* statement, const std::vector<SqlValue>& values,
                                    std::size_t next_unnumbered) {
  int count = sqlite3_bind_parameter_count(statement);
  for (int index = 1; index <= count; ++index) {
    std::size_t number;  // 1-based position in `values`
    const char* raw_name = sqlite3_bind_parameter_name(statement, index);
    if (!raw_name) {
      // Pre-increment yields 1-based numbers: with a counter of 2 carried from an earlier
      // statement, this "?" takes values[2].
      number = ++next_unnumbered;
    } else {
      std::string_view name(raw_name);
      if (name.starts_with('?')) {
        // A "?" followed by non-digits reads as 0, which stops binding below.
        number = parameter_number(name.substr(1)).value_or(0);
      } else if (name.starts_with('$')) {
        auto n = parameter_number(name.substr(1));
        if (!n) {
          return errors::protocol("parameters with non-integer names are not currently supported: " +
                                  std::string(name.substr(1)));
        }
        number = *n;
      } else {
        return errors::protocol("unsupported SQL parameter format: " + std::string(name));
      }
    }
    // "$0" names no value; like a number past the end it leaves the rest NULL.
    if (number == 0 || number > values.size()) break;
    // number is 1-based, so "?1" binds values[0].
    if (auto bound = bind_value(statement, index, values[number - 1]); !bound) return Error{bound.error()};
  }
  return next_unnumbered;
}

}  // namespace bridge
