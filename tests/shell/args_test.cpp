// Argument reading: the refusal texts pages see for missing, mistyped and
// byte-payload arguments.
#include <gtest/gtest.h>

#include "shell/args.h"

namespace {

using nlohmann::json;

// what labels the case in failure output, and key is the argument read.
struct Case {
  const char* what;
  json args;
  const char* key;
  const char* expected;  // refusal text, or nullptr when the read succeeds
};

// Every value from 0 to 4294967295 is accepted. 4294967296, one past the largest, and -1 are
// invalid values; a fraction, a string and null are invalid types; arguments that are not an
// object read as a missing key.
TEST(Args, U32RefusalsAndValues) {
  const Case cases[] = {
      {"present", json{{"width", 1024}}, "width", nullptr},
      {"zero", json{{"width", 0}}, "width", nullptr},
      {"largest", json{{"width", 4294967295u}}, "width", nullptr},
      {"missing", json::object(), "width", "command create_display_window missing required key width"},
      {"negative", json{{"width", -1}}, "width",
       "invalid args `width` for command `create_display_window`: invalid value: integer `-1`, expected u32"},
      {"too large", json{{"width", 4294967296}}, "width",
       "invalid args `width` for command `create_display_window`: invalid value: integer `4294967296`, expected u32"},
      {"fraction", json{{"width", 1.5}}, "width",
       "invalid args `width` for command `create_display_window`: invalid type: floating point `1.5`, expected u32"},
      {"text", json{{"width", "800"}}, "width",
       "invalid args `width` for command `create_display_window`: invalid type: string \"800\", expected u32"},
      {"null", json{{"width", nullptr}}, "width",
       "invalid args `width` for command `create_display_window`: invalid type: null, expected u32"},
      {"not an object", json::array({1, 2}), "width", "command create_display_window missing required key width"},
  };
  for (const auto& c : cases) {
    auto read = shell::Args::from_json("create_display_window", c.args).u32(c.key);
    if (c.expected) {
      ASSERT_FALSE(read.ok()) << c.what;
      EXPECT_EQ(read.error(), c.expected) << c.what;
    } else {
      ASSERT_TRUE(read.ok()) << c.what << ": " << read.error();
      // The value is compared as a uint64_t, so the largest u32 compares without narrowing.
      EXPECT_EQ(*read, c.args[c.key].get<std::uint64_t>()) << c.what;
    }
  }
}

// optional_string treats null and absent alike as an empty optional inside a successful result,
// yet still refuses a value of the wrong type. array calls an object a "map".
TEST(Args, StringsOptionalStringsBooleansAndArrays) {
  auto args = shell::Args::from_json(
      "cmd", json{{"name", "Ada"}, {"game", nullptr}, {"n", 5}, {"flag", true}, {"values", json::array({1})}, {"map", json::object()}});
  EXPECT_EQ(*args.string("name"), "Ada");
  EXPECT_EQ(args.string("n").error(), "invalid args `n` for command `cmd`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(args.string("nope").error(), "command cmd missing required key nope");

  EXPECT_FALSE(args.optional_string("game")->has_value());  // null
  EXPECT_FALSE(args.optional_string("absent")->has_value());
  EXPECT_EQ(**args.optional_string("name"), "Ada");
  EXPECT_EQ(args.optional_string("n").error(),
            "invalid args `n` for command `cmd`: invalid type: integer `5`, expected a string");

  EXPECT_TRUE(*args.boolean("flag"));
  EXPECT_EQ(args.boolean("name").error(),
            "invalid args `name` for command `cmd`: invalid type: string \"Ada\", expected a boolean");

  EXPECT_EQ(args.array("values")->size(), 1u);
  EXPECT_EQ(args.array("map").error(), "invalid args `map` for command `cmd`: invalid type: map, expected a sequence");
  EXPECT_EQ(args.array("missing").error(), "command cmd missing required key missing");
}

// With a bytes payload, every read fails with a text naming the key. optional_string does not fall
// back to empty either.
TEST(Args, BytesPayloadRefusesEveryKeyEvenOptionalOnes) {
  auto args = shell::Args::from_bytes("greet", {1, 2, 3});
  const char* expected = "command greet expected a value for key name but the IPC call used a bytes payload";
  EXPECT_EQ(args.string("name").error(), expected);
  EXPECT_EQ(args.optional_string("name").error(), expected);
}

// Scalars show their value in backticks, strings are quoted with their quotes escaped, and arrays
// and objects are named only by kind; 2.0 keeps its ".0".
TEST(Args, DescribesEveryKindOfValue) {
  EXPECT_EQ(shell::describe_unexpected(json(nullptr)), "null");
  EXPECT_EQ(shell::describe_unexpected(json(false)), "boolean `false`");
  EXPECT_EQ(shell::describe_unexpected(json(-3)), "integer `-3`");
  EXPECT_EQ(shell::describe_unexpected(json(2.0)), "floating point `2.0`");
  EXPECT_EQ(shell::describe_unexpected(json("a\"b")), "string \"a\\\"b\"");
  EXPECT_EQ(shell::describe_unexpected(json::array()), "sequence");
  EXPECT_EQ(shell::describe_unexpected(json::object()), "map");
}

}  // namespace
