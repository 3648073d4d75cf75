/*
 * Turns a web view's request for the application's own origin into a response from the page table.
 * serve_asset cuts off query and fragment, checks the origin, percent-decodes the path and repairs
 * its UTF-8, then tries a fixed series of candidate names. The first one the table holds is served
 * with status 200, with HTML bodies again made valid UTF-8. Its content type comes from sniffing
 * the body's leading bytes, or else from the requested name's extension. The helpers in the
 * unnamed namespace serve only this file.
 */
#include "shell/asset_server.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

namespace shell {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at `i`, or 0 with `bad` set to the length of its
// maximal invalid subpart (at least 1).
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;  // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;  // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    // A lone continuation byte or a lead outside the allowed ranges counts as one invalid byte.
    bad = 1;
    return 0;
  }
  // Only the second byte has the narrowed range; later bytes need only be continuation bytes. bad
  // counts the bytes that did form a valid start, e.g. E0 followed by 80 gives bad 1 because 80 is
  // below A0. A sequence cut off by the end of the input also stops here.
  for (std::size_t k = 1; k < length; ++k) {
    const bool in_range = i + k < s.size() && (k == 1 ? byte(i + k) >= low && byte(i + k) <= high
                                                      : byte(i + k) >= 0x80 && byte(i + k) <= 0xBF);
    if (!in_range) {
      bad = k;
      return 0;
    }
  }
  return length;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%" and two hex digits become that byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" with fewer than two bytes after it, or followed by non-hex characters, is copied as it
    // is. A decoded byte may be any value, including one that is not valid UTF-8, which the caller
    // repairs afterwards.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// The path part of a request for our own origin; empty for anything else.
std::string_view request_path(std::string_view uri, std::string_view origin) {
  // When neither character is present both finds give npos, and the whole address is kept.
  uri = uri.substr(0, std::min(uri.find('?'), uri.find('#')));  // query and fragment do not choose the file
  if (!is_own_origin(uri, origin)) return {};
  // is_own_origin leaves the rest empty or starting with "/", since query and fragment were
  // already cut off.
  return uri.substr(origin.size());
}

bool is_html_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // prefix must already be lower case; only text is folded.
    if (ascii_lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

// `pattern` at the start of `bytes`; where `wildcard` has '?', any byte will do.
bool matches(std::string_view bytes, std::string_view pattern, std::string_view wildcard = {}) {
  if (bytes.size() < pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A wildcard shorter than the pattern leaves the remaining positions to match exactly.
    const bool any = i < wildcard.size() && wildcard[i] == '?';
    if (!any && bytes[i] != pattern[i]) return false;
  }
  return true;
}

std::optional<std::string_view> sniff(std::string_view bytes) {
  using namespace std::string_view_literals;
  // Markup: after leading white space, case-insensitively, followed by a space or ">".
  std::size_t start = 0;
  while (start < bytes.size() && is_html_space(bytes[start])) ++start;
  const std::string_view text = bytes.substr(start);
  static constexpr std::array<std::string_view, 17> kHtmlOpenings = {
      "<!doctype html", "<html", "<head", "<script", "<iframe", "<h1",  "<div",  "<font", "<table",
      "<a",             "<style", "<title", "<b",    "<body",   "<br", "<p",   "<!--"};
  // The character after the opening decides, so "<abbr>" matches no entry while "<a href" matches
  // "<a". A body that ends right after an opening does not count.
  for (std::string_view opening : kHtmlOpenings) {
    if (starts_with_nocase(text, opening) && text.size() > opening.size() &&
        (text[opening.size()] == ' ' || text[opening.size()] == '>')) {
      return "text/html";
    }
  }
  if (text.starts_with("<?xml")) return "text/xml";
  // Unlike the markup checks, this check and the signatures below look at the raw bytes, before
  // any leading white space is skipped.
  if (bytes.starts_with("%PDF-")) return "application/pdf";

  struct Signature {
    std::string_view pattern;
    std::string_view wildcard;  // '?' where any byte may stand
    std::string_view type;
  };
  static constexpr std::array<Signature, 25> kSignatures = {{
      {"GIF87a", {}, "image/gif"},
      {"GIF89a", {}, "image/gif"},
      {"\x89PNG\r\n\x1A\n"sv, {}, "image/png"},
      {"\xFF\xD8\xFF"sv, {}, "image/jpeg"},
      {"RIFF\0\0\0\0WEBPVP"sv, "....????", "image/webp"},
      {"BM", {}, "image/bmp"},
      {"\0\0\1\0"sv, {}, "image/vnd.microsoft.icon"},
      {"\0\0\2\0"sv, {}, "image/x-icon"},
      {"RIFF\0\0\0\0WAVE"sv, "....????", "audio/wave"},
      {"RIFF\0\0\0\0AVI "sv, "....????", "video/avi"},
      {"FORM\0\0\0\0AIFF"sv, "....????", "audio/aiff"},
      {"ID3", {}, "audio/mpeg"},
      {"OggS\0"sv, {}, "application/ogg"},
      {"MThd\0\0\0\x06"sv, {}, "audio/midi"},
      {"\0\0\0\0ftyp"sv, "????", "video/mp4"},
      {"\x1A\x45\xDF\xA3"sv, {}, "video/webm"},
      {"wOFF", {}, "font/woff"},
      {"wOF2", {}, "font/woff2"},
      {"OTTO", {}, "font/otf"},
      {"\0\1\0\0"sv, {}, "font/ttf"},
      {"ttcf", {}, "font/collection"},
      {"\0asm"sv, {}, "application/wasm"},
      {"\x1F\x8B\x08"sv, {}, "application/x-gzip"},
      {"PK\3\4"sv, {}, "application/zip"},
      {"Rar!\x1A\x07\0"sv, {}, "application/x-rar-compressed"},
  }};
  // The first signature in table order that matches wins.
  for (const Signature& signature : kSignatures) {
    if (matches(bytes, signature.pattern, signature.wildcard)) return signature.type;
  }
  return std::nullopt;
}

std::string_view type_by_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A name without a dot is compared whole, so "about" is no extension in the table and gets
  // text/html like any unknown one.
  const std::string_view extension = dot == std::string_view::npos ? name : name.substr(dot + 1);
  struct Entry {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr std::array<Entry, 16> kTypes = {{
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  }};
  for (const Entry& entry : kTypes) {
    if (entry.extension == extension) return entry.type;
  }
  return "text/html";
}

}  // namespace

std::string utf8_lossy(std::string bytes) {
  const std::string_view in = bytes;
  std::size_t i = 0;
  std::size_t bad = 0;
  // Nearly every body is valid already: find the first fault before copying anything, skipping
  // ASCII eight bytes at a time.
  while (i < in.size()) {
    std::uint64_t word;
    // The comma expression copies eight bytes before testing them. A zero result under this mask
    // means none of them has its top bit set, so all eight are ASCII.
    if (i + 8 <= in.size() && (std::memcpy(&word, in.data() + i, 8), (word & 0x8080808080808080u) == 0)) {
      i += 8;
      continue;
    }
    const std::size_t length = utf8_sequence(in, i, bad);
    // On the first fault, i stays at the start of that fault, so everything before it is known to
    // be well-formed.
    if (length == 0) break;
    i += length;
  }
  // With no fault at all, the input comes back unchanged and no new string is built.
  if (i == in.size()) return bytes;

  std::string out(in.substr(0, i));
  while (i < in.size()) {
    const std::size_t length = utf8_sequence(in, i, bad);
    if (length == 0) {
      out += kReplacement;
      // Skipping bad bytes, always at least one, guarantees progress and gives one replacement per
      // maximal invalid subpart.
      i += bad;
    } else {
      out.append(in.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string_view content_type(std::string_view name, std::string_view body) {
  if (!name.ends_with(".svg")) {
    // SVG is text, so its bytes are never sniffed and the extension decides.
    if (const auto sniffed = sniff(body); sniffed && *sniffed != "text/plain") return *sniffed;
  }
  return type_by_extension(name);
}

bool is_own_origin(std::string_view uri, std::string_view origin) {
  if (!uri.starts_with(origin)) return false;
  std::string_view rest = uri.substr(origin.size());
  // "app://localhost.evil/x" starts with the text of our origin but is another host.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

AssetResponse serve_asset(const PageTable& table, std::string_view request_uri, std::string_view origin) {
  std::string_view path = request_path(request_uri, origin);
  // A trailing slash is dropped, so "/about/" is looked up like "/about", and "/" becomes empty.
  if (path.ends_with('/')) path.remove_suffix(1);
  const std::string decoded = utf8_lossy(percent_decode(path));
  // A non-empty path always starts with "/", which substr(1) removes. An empty one, including any
  // request for another origin, means index.html.
  const std::string name = decoded.empty() ? std::string("index.html") : decoded.substr(1);

  // The name, then with ".html", then as a folder with its index, then the controller page.
  std::string candidate = "/" + name;
  for (int step = 0; step < 4; ++step) {
    if (step == 1) candidate += ".html";
    // For the name "about" the candidates are "/about", "/about.html", "/about/index.html" and
    // "/index.html"; step 2 replaces the ".html" that step 1 appended.
    if (step == 2) candidate.replace(candidate.size() - 5, 5, "/index.html");
    if (step == 3) candidate = "/index.html";
    std::optional<std::string> bytes = table.lookup(candidate);
    if (!bytes) continue;
    // Only HTML bodies are repaired as UTF-8; other files keep their bytes. The type still comes
    // from the requested name, so a fallback to index.html for "about" is sniffed as markup or
    // else typed by "about".
    std::string body = candidate.ends_with(".html") ? utf8_lossy(std::move(*bytes)) : std::move(*bytes);
    return {200, std::string(content_type(name, body)), std::move(body)};
  }
  // Reached only when "/index.html" itself is not in the table.
  return {500, "text/plain", "asset not found: " + name};
}

}  // namespace shell
