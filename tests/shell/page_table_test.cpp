#include "shell/page_table.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "tests/shell/page_fixture.h"

namespace shell {
namespace {

std::span<const unsigned char> bytes_of(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

std::string random_bytes(std::size_t size) {
  std::mt19937 generator(7);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(generator() & 0xFF);
  return out;
}

TEST(PageTable, RoundTripsAcrossManyDecodeSteps) {
  // Incompressible input spans many 4 KiB input steps; repetitive input many output steps per input step.
  const std::string cases[] = {"", "x", random_bytes(50'000), std::string(1 << 20, 'a') + "end"};
  for (const std::string& original : cases) {
    const std::string compressed = testing::brotli(original);
    // The size hint only sizes the first allocation: wrong hints still give the right bytes.
    for (const std::size_t hint : {std::size_t{0}, original.size() / 2, original.size(), original.size() * 2 + 1}) {
      const auto decoded = brotli_decode(bytes_of(compressed), hint);
      ASSERT_TRUE(decoded.has_value()) << original.size() << " hint " << hint;
      EXPECT_EQ(*decoded, original) << original.size() << " hint " << hint;
    }
  }
}

TEST(PageTable, BadStreamsDecodeToNothing) {
  const std::string good = testing::brotli(random_bytes(20'000));
  const std::string bad[] = {
      "",                                      // no stream at all
      good.substr(0, good.size() / 2),         // truncated within the input steps
      good.substr(0, good.size() - 1),         // last byte missing
      good + "trailing",                       // bytes after the end of the stream
      std::string("\xff\xff\xff\xff garbage"),  // not Brotli
  };
  for (const std::string& stream : bad) {
    EXPECT_FALSE(brotli_decode(bytes_of(stream)).has_value()) << stream.size();
  }
}

TEST(PageTable, LooksUpByExactPath) {
  testing::PageFixture fixture;
  fixture.add("/index.html", "<!doctype html>").add("/assets/a.js", "let a;").add_raw("/broken.js", "not brotli");
  const PageTable table = fixture.table();

  EXPECT_EQ(table.size(), 3u);
  EXPECT_EQ(table.lookup("/assets/a.js"), std::optional<std::string>("let a;"));
  EXPECT_EQ(table.lookup("/index.html"), std::optional<std::string>("<!doctype html>"));
  for (std::string_view missing : {"index.html", "/assets/a.js/", "/ASSETS/a.js", "", "/"}) {
    EXPECT_FALSE(table.lookup(missing).has_value()) << missing;
  }
  // Present but corrupt counts as absent for lookup, while its entry is still there.
  EXPECT_FALSE(table.lookup("/broken.js").has_value());
  ASSERT_NE(table.find("/broken.js"), nullptr);
  EXPECT_EQ(table.find("/broken.js")->size, 10u);

  std::size_t total = 0;
  for (const PageFile& file : table.files()) total += file.size;
  EXPECT_EQ(table.compressed_bytes(), total);
}

}  // namespace
}  // namespace shell
