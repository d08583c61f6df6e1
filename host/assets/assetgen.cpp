// Build-time generator: compresses every file of the UI build output as one
// Brotli stream and writes the blob, an assembler file that links it in with
// .incbin, and the C++ table of keys and offsets.
//
//   tavrin-assetgen [--quality N] <ui-dist-dir> <out-dir>

#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct File {
  std::string key;
  fs::path source;
  std::string raw;
  std::string stored;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Leaves an unchanged file alone so the build does not relink for nothing.
void writeIfChanged(const fs::path& path, const std::string& data);

void writeFile(const fs::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A 4 MiB window: the decoder's ring buffer is that large on every request,
// and the larger windows save only about 1% of "/opencv.js".
constexpr int kWindowBits = 22;

void writeIfChanged(const fs::path& path, const std::string& data) {
  std::error_code ec;
  if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == data.size() && readFile(path) == data) return;
  writeFile(path, data);
}

std::string hexName(const std::string& key) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : key) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string compress(const std::string& raw, int quality) {
  std::string out(BrotliEncoderMaxCompressedSize(raw.size()) + 16, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, kWindowBits,
                             BROTLI_MODE_GENERIC, raw.size(),
                             reinterpret_cast<const std::uint8_t*>(raw.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

// A C++ string literal for any bytes (octal escapes end after three digits).
std::string cppLiteral(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

std::vector<File> collect(const fs::path& dist) {
  if (!fs::is_directory(dist)) {
    throw std::runtime_error("UI build output " + dist.string() + " is missing; run `npm run build` first");
  }
  std::vector<File> files;
  for (const auto& item : fs::recursive_directory_iterator(dist)) {
    if (!item.is_regular_file()) continue;
    File file;
    file.key = "/" + fs::relative(item.path(), dist).generic_string();
    file.source = item.path();
    files.push_back(std::move(file));
  }
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });
  for (const char* required : {"/index.html", "/opencv.js"}) {
    bool found = std::any_of(files.begin(), files.end(), [&](const File& f) { return f.key == required; });
    if (!found) throw std::runtime_error(std::string("UI build output has no ") + required);
  }
  return files;
}

int run(int argc, char** argv) {
  int quality = BROTLI_MAX_QUALITY;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--quality" && i + 1 < argc) {
      quality = std::atoi(argv[++i]);
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2 || quality < BROTLI_MIN_QUALITY || quality > BROTLI_MAX_QUALITY) {
    std::cerr << "usage: tavrin-assetgen [--quality 0-11] <ui-dist-dir> <out-dir>\n";
    return 2;
  }
  const fs::path dist = positional[0];
  const fs::path out = positional[1];
  fs::create_directories(out);

  std::vector<File> files = collect(dist);
  for (File& file : files) file.raw = readFile(file.source);

  // The UI build rewrites every file each time; a file whose bytes (and the
  // quality) are those of the last run keeps its stream from the cache.
  const fs::path cache = out / "cache";
  fs::create_directories(cache);
  std::vector<std::thread> workers;
  std::vector<std::string> errors(files.size());
  std::vector<fs::path> used;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const fs::path raw = cache / (hexName(files[i].key) + ".q" + std::to_string(quality) + ".raw");
    const fs::path stored = cache / (hexName(files[i].key) + ".q" + std::to_string(quality) + ".br");
    used.push_back(raw);
    used.push_back(stored);
    std::error_code ec;
    if (fs::is_regular_file(stored, ec) && fs::is_regular_file(raw, ec) &&
        fs::file_size(raw, ec) == files[i].raw.size() && readFile(raw) == files[i].raw) {
      files[i].stored = readFile(stored);
      continue;
    }
    workers.emplace_back([&, i, raw, stored] {
      try {
        files[i].stored = compress(files[i].raw, quality);
        writeFile(stored, files[i].stored);
        writeFile(raw, files[i].raw);
      } catch (const std::exception& e) {
        errors[i] = files[i].key + ": " + e.what();
      }
    });
  }
  for (auto& worker : workers) worker.join();
  for (const auto& error : errors) {
    if (!error.empty()) throw std::runtime_error(error);
  }
  for (const auto& item : fs::directory_iterator(cache)) {  // files of earlier UI builds
    if (std::find(used.begin(), used.end(), item.path()) == used.end()) fs::remove(item.path());
  }

  std::string blob;
  std::ostringstream table;
  table << "// Generated by tavrin-assetgen from " << dist.generic_string() << "; do not edit.\n"
        << "#include \"assets/asset_table.h\"\n\n"
        << "extern \"C\" const std::uint8_t tavrin_asset_blob[];\n\n"
        << "namespace tavrin {\nnamespace {\nconst AssetEntry kEntries[] = {\n";
  for (const File& file : files) {
    table << "    {" << cppLiteral(file.key) << ", {tavrin_asset_blob + " << blob.size() << ", "
          << file.stored.size() << "}, " << file.raw.size() << "},\n";
    blob += file.stored;
  }
  table << "};\n}  // namespace\n\n"
        << "EmbeddedAssets embeddedAssets() { return EmbeddedAssets{AssetTable(kEntries), {}}; }\n\n"
        << "}  // namespace tavrin\n";

  const fs::path blobPath = fs::absolute(out / "assets.bin");
  std::ostringstream assembly;
  assembly << "/* Generated by tavrin-assetgen; do not edit. */\n"
           << "  .section .rodata.tavrin_assets,\"a\"\n"
           << "  .balign 16\n"
           << "  .global tavrin_asset_blob\n"
           << "  .type tavrin_asset_blob, @object\n"
           << "tavrin_asset_blob:\n"
           << "  .incbin " << cppLiteral(blobPath.generic_string()) << "\n"
           << "  .size tavrin_asset_blob, . - tavrin_asset_blob\n"
           << "  .section .note.GNU-stack,\"\",@progbits\n";

  writeIfChanged(blobPath, blob);
  writeIfChanged(out / "embedded_assets.S", assembly.str());
  writeIfChanged(out / "embedded_assets.cpp", table.str());

  std::size_t served = 0;
  for (const File& file : files) served += file.raw.size();
  std::cout << "tavrin-assetgen: " << files.size() << " files, " << served << " bytes served, "
            << blob.size() << " bytes stored\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "tavrin-assetgen: " << e.what() << "\n";
    return 1;
  }
}
