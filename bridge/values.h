#pragma once
// JSON values as SQL parameters: conversion (once per command) and binding by
// the parameter numbering of each statement.
#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/errors.h"

struct sqlite3_stmt;

namespace bridge {

// NULL, TEXT or REAL: the only storage classes a page's value is bound as.
using SqlValue = std::variant<std::monostate, std::string, double>;

// Arrays and objects nested deeper than this are refused: their JSON text is
// written recursively.
inline constexpr std::size_t kMaxValueDepth = 128;

// Whether `value` has arrays or objects nested more than `limit` levels deep.
// Walks iteratively, so any depth is safe to ask about.
bool nested_deeper_than(const nlohmann::json& value, std::size_t limit);

// null → NULL; string → TEXT; number → REAL; true/false/arrays/objects → TEXT
// of their compact JSON (object members in byte order of their names).
SqlValue to_sql_value(const nlohmann::json& value);

// `values` must be an array; fails on values nested deeper than kMaxValueDepth.
Result<std::vector<SqlValue>> to_sql_values(const nlohmann::json& values);

// Binds the parameters of one statement. "?" takes values[next_unnumbered++]
// (the counter runs through the whole query); "?N" and "$N" take value N.
// A parameter past the end of the list stops binding of this statement (the
// rest stay NULL). Returns the counter for the next statement.
Result<std::size_t> bind_parameters(sqlite3_stmt* statement, const std::vector<SqlValue>& values,
                                    std::size_t next_unnumbered);

}  // namespace bridge
