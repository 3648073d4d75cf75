#include "bridge/connect_options.h"

#include <gtest/gtest.h>

namespace {

using bridge::parse_connect_options;

// A bare path sets no flag: not in memory, not read-only, not created if missing, no shared cache.
TEST(ConnectOptions, PathsAndPrefixes) {
  struct Case {
    const char* text;
    const char* filename;
  };
  const Case cases[] = {
      {"sqlite:/cfg/scorda/scorin.db", "/cfg/scorda/scorin.db"},
      {"sqlite:///cfg/scorin.db", "/cfg/scorin.db"},         // "sqlite://" goes first
      {"sqlite:/cfg/a%3Fb.db", "/cfg/a?b.db"},               // percent-decoded
      {"sqlite:/cfg/a%20b+c.db", "/cfg/a b+c.db"},           // "+" stays in the path
      {"sqlite:/cfg/100%.db", "/cfg/100%.db"},               // a lone "%" stays
      {"sqlite:/cfg/scorda/:memory:", "/cfg/scorda/:memory:"},  // a file, not memory
      {"sqlite:/cfg/x.db?", "/cfg/x.db"},
  };
  for (const auto& c : cases) {
    auto options = parse_connect_options(c.text);
    ASSERT_TRUE(options) << c.text << ": " << options.error();
    EXPECT_EQ(options->filename, c.filename) << c.text;
    EXPECT_FALSE(options->in_memory) << c.text;
    EXPECT_FALSE(options->read_only) << c.text;
    EXPECT_FALSE(options->create_if_missing) << c.text;
    EXPECT_FALSE(options->shared_cache) << c.text;
  }
}

TEST(ConnectOptions, QueryParameters) {
  auto ro = parse_connect_options("sqlite:/x.db?mode=ro");
  ASSERT_TRUE(ro);
  EXPECT_TRUE(ro->read_only);

  auto rwc = parse_connect_options("sqlite:/x.db?mode=rwc&cache=shared&immutable=1&vfs=unix-none");
  ASSERT_TRUE(rwc);
  EXPECT_FALSE(rwc->read_only);
  EXPECT_TRUE(rwc->create_if_missing);
  EXPECT_TRUE(rwc->shared_cache);
  EXPECT_TRUE(rwc->immutable);
  EXPECT_EQ(rwc->vfs, "unix-none");

  // When a key repeats, its last value wins: mode ends rw, cache private, immutable false.
  auto back = parse_connect_options("sqlite:/x.db?mode=ro&mode=rw&cache=shared&cache=private&immutable=true&immutable=false");
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->read_only);
  EXPECT_FALSE(back->shared_cache);
  EXPECT_FALSE(back->immutable);

  // mode=memory gives an in-memory database with a shared cache.
  auto memory = parse_connect_options("sqlite:/x.db?mode=memory");
  ASSERT_TRUE(memory);
  EXPECT_TRUE(memory->in_memory);
  EXPECT_TRUE(memory->shared_cache);
  auto other = parse_connect_options("sqlite::memory:");
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->in_memory);
  // Two in-memory texts get different filenames, so they never share one database.
  EXPECT_NE(memory->filename, other->filename);  // each its own database

  // In a query value "+" decodes to a space, unlike in the path, where it stays.
  auto encoded = parse_connect_options("sqlite:/x.db?vfs=a+b%21");
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded->vfs, "a b!");
}

// Keys and values match case exactly: "Mode" is an unknown key and "RO" an unknown value; a key
// with no value counts as an empty value.
TEST(ConnectOptions, RefusedParameters) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"sqlite:/x.db?foo=1", "error with configuration: unknown query parameter `foo` while parsing connection URL"},
      {"sqlite:/x.db?mode=ro&Mode=ro",
       "error with configuration: unknown query parameter `Mode` while parsing connection URL"},
      {"sqlite:/x.db?mode=RO", "error with configuration: unknown value \"RO\" for `mode`"},
      {"sqlite:/x.db?mode", "error with configuration: unknown value \"\" for `mode`"},
      {"sqlite:/x.db?cache=none", "error with configuration: unknown value \"none\" for `cache`"},
      {"sqlite:/x.db?immutable=yes", "error with configuration: unknown value \"yes\" for `immutable`"},
  };
  for (const auto& c : cases) {
    auto options = parse_connect_options(c.text);
    ASSERT_FALSE(options) << c.text;
    EXPECT_EQ(options.error(), c.error) << c.text;
  }
}

TEST(ConnectOptions, PragmaStatement) {
  bridge::ConnectOptions options;
  EXPECT_EQ(bridge::pragma_statement(options), "PRAGMA foreign_keys = ON; ");
  options.journal_mode = "WAL";
  EXPECT_EQ(bridge::pragma_statement(options), "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON; ");
}

}  // namespace
