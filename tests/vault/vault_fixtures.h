/*
 * Gives a test a scratch directory that is deleted with its TempDir object, and reads and writes
 * files in binary mode so that contents compare byte for byte.
 */
#pragma once
// Small helpers for the vault tests: a temporary directory and whole-file I/O.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <stdlib.h>

namespace pelkan::vault {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    // mkdtemp replaces the X's in place, so it needs a writable string of its own.
    std::string tmpl = (std::filesystem::temp_directory_path() / "pelkan-vault-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::filesystem::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

}  // namespace pelkan::vault
