/*
 * Assigns a content type to a served file. sniffMimeType walks a fixed table of leading-byte
 * signatures in order and returns the first match, then tries a few text prefixes.
 * mimeTypeByExtension looks up the text after the last dot in a small table and falls back to
 * "text/html". guessMimeType combines the two: the bytes win over the extension, except for paths
 * ending in ".svg", which go straight to the extension table.
 */
#include "assets/mime_type.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tavrin {

namespace {

// A signature: `magic` at `offset`; '?' in `magic` matches any byte when
// `wildcard` is set (used for the RIFF size field).
struct Signature {
  // Byte position where `magic` must begin, for example 4 for the "ftyp" rows and 257 for the tar
  // row.
  std::size_t offset;
  std::string_view magic;
  std::string_view type;
  // Only the three RIFF rows set this, so a '?' in any other row would be compared as a literal
  // byte.
  bool wildcard = false;
};

using namespace std::string_view_literals;

// The first matching row wins, so order matters: "ftypqt" must stay ahead of the plain "ftyp" row,
// or QuickTime files would be typed video/mp4. The `sv` literals keep embedded NUL bytes that a
// plain C string would cut off. Splitting "\x7f" "ELF" and "\xfd" "7zXZ" stops the hex escape from
// swallowing the following hex-digit letter.
constexpr std::array kSignatures{
    // executables and WebAssembly
    Signature{0, "\x7f" "ELF"sv, "application/x-executable"},
    Signature{0, "\0asm"sv, "application/wasm"},
    Signature{0, "MZ"sv, "application/vnd.microsoft.portable-executable"},
    Signature{0, "\xcf\xfa\xed\xfe"sv, "application/x-mach-binary"},
    Signature{0, "\xca\xfe\xba\xbe"sv, "application/java-vm"},
    Signature{0, "dex\n"sv, "application/vnd.android.dex"},
    // images
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    Signature{0, "\xff\xd8\xff"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{0, "RIFF????WEBP"sv, "image/webp", true},
    Signature{0, "BM"sv, "image/bmp"},
    Signature{0, "II*\0"sv, "image/tiff"},
    Signature{0, "MM\0*"sv, "image/tiff"},
    Signature{0, "\0\0\1\0"sv, "image/vnd.microsoft.icon"},
    Signature{0, "8BPS"sv, "image/vnd.adobe.photoshop"},
    Signature{4, "ftypavif"sv, "image/avif"},
    Signature{4, "ftypheic"sv, "image/heif"},
    // audio and video
    Signature{0, "ID3"sv, "audio/mpeg"},
    Signature{0, "fLaC"sv, "audio/x-flac"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{0, "RIFF????WAVE"sv, "audio/x-wav", true},
    Signature{0, "RIFF????AVI "sv, "video/x-msvideo", true},
    Signature{0, "#!AMR"sv, "audio/amr"},
    Signature{0, "\x1a\x45\xdf\xa3"sv, "video/x-matroska"},
    Signature{0, "FLV"sv, "video/x-flv"},
    Signature{4, "ftypqt"sv, "video/quicktime"},
    Signature{4, "ftyp"sv, "video/mp4"},
    // fonts
    Signature{0, "wOFF"sv, "font/woff"},
    Signature{0, "wOF2"sv, "font/woff2"},
    Signature{0, "\0\1\0\0\0"sv, "font/ttf"},
    Signature{0, "OTTO"sv, "font/otf"},
    // documents and archives
    Signature{0, "%PDF"sv, "application/pdf"},
    Signature{0, "{\\rtf"sv, "application/rtf"},
    Signature{0, "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"sv, "application/x-ole-storage"},
    Signature{0, "PK\3\4"sv, "application/zip"},
    Signature{0, "PK\5\6"sv, "application/zip"},
    Signature{0, "\x1f\x8b\x08"sv, "application/gzip"},
    Signature{0, "BZh"sv, "application/x-bzip2"},
    Signature{0, "\xfd" "7zXZ\0"sv, "application/x-xz"},
    Signature{0, "7z\xbc\xaf\x27\x1c"sv, "application/x-7z-compressed"},
    Signature{0, "Rar!\x1a\x07"sv, "application/vnd.rar"},
    Signature{0, "\x28\xb5\x2f\xfd"sv, "application/zstd"},
    Signature{257, "ustar"sv, "application/x-tar"},
    Signature{0, "!<arch>\n"sv, "application/vnd.debian.binary-package"},
    Signature{0, "SQLite format 3\0"sv, "application/vnd.sqlite3"},
};

// Input shorter than offset plus magic length never matches; for example, the tar row needs at
// least 262 bytes. Wildcard positions are skipped but still count toward that length.
bool matchesAt(std::span<const std::uint8_t> bytes, const Signature& sig) {
  if (bytes.size() < sig.offset + sig.magic.size()) return false;
  for (std::size_t i = 0; i < sig.magic.size(); ++i) {
    char want = sig.magic[i];
    if (sig.wildcard && want == '?') continue;
    if (bytes[sig.offset + i] != static_cast<std::uint8_t>(want)) return false;
  }
  return true;
}

// Case-insensitive match of an ASCII `prefix` after a byte-order mark and
// leading white space.
bool startsWithText(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  std::size_t i = 0;
  // The UTF-8 byte-order mark is skipped only at the very start, before any white space.
  if (bytes.size() >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf) i = 3;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
    ++i;
  // `i` never exceeds the size, so the subtraction cannot wrap; this only checks that enough bytes
  // remain for the prefix.
  if (bytes.size() - i < prefix.size()) return false;
  for (std::size_t k = 0; k < prefix.size(); ++k) {
    // Both sides are lowered, so "<!DOCTYPE HTML" matches the lower-case prefix.
    if (std::tolower(bytes[i + k]) != std::tolower(static_cast<unsigned char>(prefix[k]))) return false;
  }
  return true;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

// Binary signatures are tried before the text prefixes. The "#!AMR" row therefore wins over the
// generic "#!" shell-script prefix. An empty span fails every row and every prefix, and returns
// "".
std::string_view sniffMimeType(std::span<const std::uint8_t> bytes) {
  for (const Signature& sig : kSignatures) {
    if (matchesAt(bytes, sig)) return sig.type;
  }
  // An SVG that starts with "<?xml" falls through to the "text/xml" check below, which is why
  // guessMimeType handles ".svg" before sniffing.
  if (startsWithText(bytes, "<!doctype html") || startsWithText(bytes, "<html")) return "text/html";
  if (startsWithText(bytes, "<?xml")) return "text/xml";
  if (startsWithText(bytes, "#!")) return "text/x-shellscript";
  return "";
}

std::string_view mimeTypeByExtension(std::string_view path) {
  // The search covers the whole path, not only its last segment. For "./a//b" the dot at the start
  // gives the extension "/a//b", which has no row, so the result is "text/html".
  std::size_t dot = path.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
  struct Row {
    std::string_view ext;
    std::string_view type;
  };
  // Comparison is exact and case-sensitive: "CSS" finds no row and falls to the default below.
  static constexpr std::array kRows{
      Row{"css", "text/css"},          Row{"less", "text/css"},
      Row{"sass", "text/css"},         Row{"styl", "text/css"},
      Row{"csv", "text/csv"},          Row{"html", "text/html"},
      Row{"ico", "image/vnd.microsoft.icon"},
      Row{"js", "text/javascript"},    Row{"mjs", "text/javascript"},
      Row{"json", "application/json"}, Row{"jsonld", "application/ld+json"},
      Row{"mp4", "video/mp4"},         Row{"bin", "application/octet-stream"},
      Row{"rtf", "application/rtf"},   Row{"svg", "image/svg+xml"},
      Row{"txt", "text/plain"},
  };
  for (const Row& row : kRows) {
    if (row.ext == ext) return row.type;
  }
  return "text/html";
}

std::string guessMimeType(std::span<const std::uint8_t> bytes, std::string_view path) {
  // Without this check, an SVG beginning "<?xml" would be sniffed as "text/xml"; with it,
  // "/icon.svg" gets "image/svg+xml". The suffix test is case-sensitive.
  if (endsWith(path, ".svg")) return std::string(mimeTypeByExtension(path));
  std::string_view sniffed = sniffMimeType(bytes);
  if (!sniffed.empty() && sniffed != "text/plain") return std::string(sniffed);
  // Reached when no signature or text prefix matched, so unrecognised bytes are typed by
  // extension.
  return std::string(mimeTypeByExtension(path));
}

}  // namespace tavrin
