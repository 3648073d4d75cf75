#include "shell/asset_server.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/shell/page_fixture.h"

namespace shell {
namespace {

constexpr std::string_view kOrigin = "scorinda://localhost";

const std::string kIndex = "<!doctype html>\n<html><head><title>Controller</title></head><body><div id=\"root\"></div></body></html>";
const std::string kViewer = "\n  <!DOCTYPE HTML><title>Viewer</title>";
const std::string kScript = "import{a as b}from\"./window.js\";b();";
const std::string kStyle = "*,:before{box-sizing:border-box}";
const std::string kGif = std::string("GIF89a\xc8\0\xc8\0", 10) + "rest";
const std::string kSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
const std::string kDocs = "<p>docs</p>";
const std::string kUmlaut = "export const u = 1;";
const std::string kText = "plain words";

testing::PageFixture site() {
  testing::PageFixture fixture;
  fixture.add("/index.html", kIndex)
      .add("/viewer.html", kViewer)
      .add("/assets/main-x.js", kScript)
      .add("/assets/main-x.css", kStyle)
      .add("/uc.gif", kGif)
      .add("/scorinda.svg", kSvg)
      .add("/docs/index.html", kDocs)
      .add("/\xc3\xbc.js", kUmlaut)
      .add("/notes.txt", kText)
      .add("/latin.html", "<p>caf\xe9 \xed\xa0\x80!</p>")
      .add_raw("/broken.js", "\x1b\xff not a Brotli stream");
  return fixture;
}

struct Case {
  std::string uri;
  std::string body;
  std::string content_type;
};

TEST(AssetServer, ServesTheTableByTheRequestPath) {
  const std::string o(kOrigin);
  const Case cases[] = {
      // The controller page for the empty path, "/" and its own name, whatever follows "?" or "#".
      {o, kIndex, "text/html"},
      {o + "/", kIndex, "text/html"},
      {o + "//", kIndex, "text/html"},
      {o + "/index.html", kIndex, "text/html"},
      {o + "/index.html?x=1#top", kIndex, "text/html"},
      {o + "?/viewer.html", kIndex, "text/html"},
      {o + "#/viewer.html", kIndex, "text/html"},
      // Files by their own path; query and fragment ignored.
      {o + "/assets/main-x.js", kScript, "text/javascript"},
      {o + "/assets/main-x.js?v=2#frag", kScript, "text/javascript"},
      {o + "/assets/main-x.js#frag?v=2", kScript, "text/javascript"},
      {o + "/assets/main-x.css", kStyle, "text/css"},
      {o + "/scorinda.svg", kSvg, "image/svg+xml"},
      {o + "/uc.gif", kGif, "image/gif"},
      {o + "/notes.txt", kText, "text/plain"},
      // ".html" added, then "/index.html"; one trailing "/" dropped first.
      {o + "/viewer", kViewer, "text/html"},
      {o + "/viewer/", kViewer, "text/html"},
      {o + "/viewer.html", kViewer, "text/html"},
      {o + "/docs", kDocs, "text/html"},
      {o + "/docs/", kDocs, "text/html"},
      // Percent escapes decode before the lookup, as UTF-8; a malformed escape stays as it is.
      {o + "/%61ssets/main-x%2Ejs", kScript, "text/javascript"},
      {o + "/%C3%BC.js", kUmlaut, "text/javascript"},
      {o + "/%c3%bc.js", kUmlaut, "text/javascript"},
      {o + "/%zz.js", kIndex, "text/html"},
      // Everything else is the controller page; its type follows the name for ".svg", else its bytes.
      {o + "/display", kIndex, "text/html"},
      {o + "/unfinished.html", kIndex, "text/html"},
      {o + "/missing.svg", kIndex, "image/svg+xml"},
      {o + "/missing.js", kIndex, "text/html"},
      {o + "/missing.css?x", kIndex, "text/html"},
      {o + "/viewer//", kIndex, "text/html"},
      // A stored file that fails to decompress counts as missing.
      {o + "/broken.js", kIndex, "text/html"},
      // Another origin, or a host that only starts like ours, is the empty path.
      {"https://example.com/assets/main-x.js", kIndex, "text/html"},
      {"scorinda://localhost.example/assets/main-x.js", kIndex, "text/html"},
      {"scorinda://localhost:8080/viewer.html", kIndex, "text/html"},
      {"scorinda://localhost.viewer", kIndex, "text/html"},
      {"", kIndex, "text/html"},
  };
  testing::PageFixture fixture = site();
  const PageTable table = fixture.table();
  for (const Case& c : cases) {
    const AssetResponse response = serve_asset(table, c.uri, kOrigin);
    EXPECT_EQ(response.status, 200) << c.uri;
    EXPECT_EQ(response.body, c.body) << c.uri;
    EXPECT_EQ(response.content_type, c.content_type) << c.uri;
  }
}

TEST(AssetServer, HtmlBodiesAreMadeValidUtf8) {
  testing::PageFixture fixture = site();
  const AssetResponse response = serve_asset(fixture.table(), "scorinda://localhost/latin", kOrigin);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "<p>caf\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd!</p>");
  EXPECT_EQ(response.content_type, "text/html");

  // Other files are sent byte for byte.
  EXPECT_EQ(serve_asset(fixture.table(), "scorinda://localhost/uc.gif", kOrigin).body, kGif);
}

TEST(AssetServer, MissingControllerPageIsAnError) {
  testing::PageFixture without_index;
  without_index.add("/viewer.html", kViewer);
  testing::PageFixture corrupt_index;
  corrupt_index.add_raw("/index.html", "not brotli");
  const struct {
    std::string uri;
    std::string body;
  } cases[] = {
      {"scorinda://localhost/", "asset not found: index.html"},
      {"scorinda://localhost/display?game=1", "asset not found: display"},
      {"scorinda://localhost/a/b.js/", "asset not found: a/b.js"},
      {"scorinda://localhost/%FFx%E2%82", "asset not found: \xef\xbf\xbdx\xef\xbf\xbd"},
      {"https://example.com/", "asset not found: index.html"},
      {"scorinda://localhost.example/x", "asset not found: index.html"},
  };
  for (testing::PageFixture* fixture : {&without_index, &corrupt_index}) {
    const PageTable table = fixture->table();
    for (const auto& c : cases) {
      const AssetResponse response = serve_asset(table, c.uri, kOrigin);
      EXPECT_EQ(response.status, 500) << c.uri;
      EXPECT_EQ(response.content_type, "text/plain") << c.uri;
      EXPECT_EQ(response.body, c.body) << c.uri;
    }
  }
  // The other files are still served.
  EXPECT_EQ(serve_asset(without_index.table(), "scorinda://localhost/viewer", kOrigin).status, 200);
}

TEST(AssetServer, ContentTypeSniffsBeforeTheExtension) {
  const struct {
    std::string name;
    std::string body;
    std::string type;
  } cases[] = {
      // ".svg" goes by its name whatever the bytes.
      {"a.svg", kIndex, "image/svg+xml"},
      {"a.svg", kGif, "image/svg+xml"},
      // Markup openings, after white space, in any case, followed by a space or ">".
      {"a.js", " \t\r\n<!DOCTYPE html>", "text/html"},
      {"a.js", "<HTML lang=en>", "text/html"},
      {"a.js", "<script>x()</script>", "text/html"},
      {"a.js", "<!-- note -->", "text/html"},
      {"a.js", "<p>", "text/html"},
      {"a.js", "<pre>", "text/javascript"},  // "<p" without a tag end is not HTML
      {"a.js", "<html", "text/javascript"},  // cut short
      {"a.json", "<?xml version=\"1.0\"?>", "text/xml"},
      // Binary signatures.
      {"a.css", kGif, "image/gif"},
      {"a.css", std::string("GIF87a", 6), "image/gif"},
      {"a", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "image/png"},
      {"a", std::string("\xff\xd8\xff\xe0", 4), "image/jpeg"},
      {"a", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
      {"a", std::string("\0\0\1\0\1\0", 6), "image/vnd.microsoft.icon"},
      {"a", std::string("\0\0\0\x20" "ftypisom", 12), "video/mp4"},
      {"a", "wOF2....", "font/woff2"},
      {"a", std::string("\0asm\1\0\0\0", 8), "application/wasm"},
      {"a", "%PDF-1.7", "application/pdf"},
      // Nothing recognised: by extension (the part after the last ".", or the whole name).
      {"a.js", kScript, "text/javascript"},
      {"a.mjs", kScript, "text/javascript"},
      {"dir.v2/a.css", kStyle, "text/css"},
      {"a.less", "", "text/css"},
      {"a.sass", "", "text/css"},
      {"a.styl", "", "text/css"},
      {"a.csv", "1,2", "text/csv"},
      {"a.html", "plain", "text/html"},
      {"a.ico", "", "image/vnd.microsoft.icon"},
      {"a.json", "{}", "application/json"},
      {"a.jsonld", "{}", "application/ld+json"},
      {"a.mp4", "", "video/mp4"},
      {"a.bin", "", "application/octet-stream"},
      {"a.rtf", "{\\rtf1", "application/rtf"},
      {"a.txt", "words", "text/plain"},
      {"a.png", "not a png", "text/html"},
      {"a.JS", kScript, "text/html"},
      {"README", "words", "text/html"},
      {"js", "x", "text/javascript"},
      {"a.", "x", "text/html"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(content_type(c.name, c.body), c.type) << c.name << " / " << c.body;
  }
}

TEST(AssetServer, Utf8LossyReplacesEachMaximalBadSubpart) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8f\x86", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8f\x86"},
      {"a\x80" "b", "a\xef\xbf\xbd" "b"},                       // lone continuation
      {"\xe2\x82", "\xef\xbf\xbd"},                              // truncated at the end: one replacement
      {"\xf0\x9f\x8f" "A", "\xef\xbf\xbd" "A"},                  // truncated before ASCII
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                  // overlong lead is never valid
      {"\xe0\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // overlong three-byte form
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
      {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // beyond U+10FFFF
      {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},                                  // U+10FFFF itself
      {"\xff\xfe", "\xef\xbf\xbd\xef\xbf\xbd"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace shell
