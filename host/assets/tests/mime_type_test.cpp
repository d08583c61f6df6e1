/*
 * Checks guessMimeType against a table of content bytes, path and expected type. The rows require
 * that a recognised leading signature decides the type before the path's extension. A path ending
 * in ".svg" is typed by extension whatever its content. Otherwise the extension picks the type,
 * and unknown or missing extensions give text/html.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/mime_type.h"
#include "brotli_fixture.h"

namespace tavrin {
namespace {

TEST(GuessMimeType, BytesFirstThenExtension) {
  // Each row holds the content handed to testing::bytes, the path whose extension is consulted,
  // and the type guessMimeType must return.
  struct Case {
    std::string bytes;
    std::string path;
    std::string type;
  };
  // Rows whose content holds NUL bytes build the string with an explicit length, because the plain
  // literal constructor stops at the first NUL and would cut the signature short.
  const std::vector<Case> cases{
      // HTML in either case, after a byte-order mark or white space
      {"<!DOCTYPE html><html></html>", "index.html", "text/html"},
      {"<!doctype html><html></html>", "page.js", "text/html"},
      {"\xEF\xBB\xBF\n  <!DocType HTML>", "x.css", "text/html"},
      {"<HTML><body>", "x.txt", "text/html"},
      {"<?xml version=\"1.0\"?>", "feed", "text/xml"},
      {"#!/bin/sh\necho", "run.js", "text/x-shellscript"},
      // binary signatures win over the extension
      {std::string("\x89PNG\r\n\x1a\n\0\0", 10), "logo.js", "image/png"},
      {"\xFF\xD8\xFF\xE0", "a.css", "image/jpeg"},
      {"GIF89a....", "a", "image/gif"},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "a.bin", "image/webp"},
      {std::string("\0asm\1\0\0\0", 8), "m.js", "application/wasm"},
      {"%PDF-1.7", "doc.txt", "application/pdf"},
      {"PK\3\4rest", "a.json", "application/zip"},
      {std::string("\0\0\1\0\1\0", 6), "favicon", "image/vnd.microsoft.icon"},
      // ".svg" is typed by extension alone
      {std::string("\x89PNG\r\n\x1a\n", 8), "icon.svg", "image/svg+xml"},
      {"<!doctype html>", "icon.svg", "image/svg+xml"},
      // no signature: the extension after the last "."
      {"(function(){})()", "/opencv.js", "text/javascript"},
      {"export {}", "m.mjs", "text/javascript"},
      {":root{}", "assets/index.css", "text/css"},
      {"a{}", "x.less", "text/css"},
      {"a{}", "x.sass", "text/css"},
      {"a{}", "x.styl", "text/css"},
      {"a,b", "t.csv", "text/csv"},
      {"{}", "x.json", "application/json"},
      {"{}", "x.jsonld", "application/ld+json"},
      {"....", "v.mp4", "video/mp4"},
      {"....", "x.ico", "image/vnd.microsoft.icon"},
      {"....", "x.bin", "application/octet-stream"},
      {"....", "x.rtf", "application/rtf"},
      {"hello", "x.txt", "text/plain"},
      {"hello", "page.html", "text/html"},
      {"hello", "x.unknown", "text/html"},
      {"hello", "README", "text/html"},
      {"hello", "js", "text/javascript"},  // a path without "." is compared whole
      {"", "x.css", "text/css"},
  };
  for (const Case& c : cases) {
    // Labels any failure with the row's path and content, since every mismatch in the loop is
    // otherwise reported from the same line.
    SCOPED_TRACE(c.path + " / " + c.bytes);
    EXPECT_EQ(guessMimeType(testing::bytes(c.bytes), c.path), c.type);
  }
}

}  // namespace
}  // namespace tavrin
