// A private folder per test, laid out as the plug-in's folder with its
// configuration folder inside, and small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_plugin.h"

struct TempPluginFolder {
  std::filesystem::path root;
  std::string module;  // with its trailing separator
  std::string config;  // module + "MidiTessarin_Configuration" + separator

  // Must run inside a test, since current_test_info() is null outside one. The counter keeps two
  // folders of the same test apart, and remove_all clears what an earlier run may have left under
  // the same name.
  TempPluginFolder() {
    static std::atomic<int> serial{0};
    root = std::filesystem::temp_directory_path() /
           ("smt-patches-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            std::to_string(serial++) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "MidiTessarin_Configuration");
    const char sep = static_cast<char>(std::filesystem::path::preferred_separator);
    module = root.string() + sep;
    config = module + "MidiTessarin_Configuration" + sep;
  }
  ~TempPluginFolder() {
    std::error_code ignored;
    // The error_code form reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(root, ignored);
  }
};

// Binary mode keeps line ends as given, so \r\n and \n reach the disk unchanged on each platform.
inline void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string ReadFileText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  const std::string s = ReadFileText(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

inline bool PathExists(const std::string& path) { return std::filesystem::exists(path); }

// A test plug-in whose module folder is a fresh private folder; not started.
struct FolderPlugin {
  // The order of these members matters: the references below bind into tp, so tp must be built
  // first.
  TempPluginFolder folder;
  TestPlugin tp;
  Plugin& p = tp.p;
  FakeHost& host = tp.host;
  FolderPlugin() {
    host.moduleFolderText = folder.module;
    p.host.record = &host.record();
    p.host.hostWindow = 0x1234;
    AllocateTrackStore(p.store);
  }
  // Frees what the constructor allocated and drops the pointer into the fake host while tp still
  // exists.
  ~FolderPlugin() { FreeTrackStore(p.store); p.host.record = nullptr; }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const FakeMessageBox& b : host.boxes) texts.push_back(b.text);
    return texts;
  }
};
