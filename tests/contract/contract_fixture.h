// What the contract tests of every port share: the fixture that gives each
// test a harness (the in-memory ports natively; the real ones in a Windows
// build, under Wine when cross-built), and helpers. Each port's contract is in
// a file of its own, <port>_contract_test.cpp, with a fixture of its own
// derived from PortContract.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "discovery.h"
#include "file_mask.h"
#include "hostile_desktop_values.h"
#include "lead_bytes.h"
#include "port.h"
#include "port_harness.h"
#include "saver_file_info.h"
#include "screensaver.h"
#include "single_instance.h"

namespace dormil::contract {
namespace {

constexpr std::uint32_t kDispositionCreated = 1;
constexpr std::uint32_t kDispositionOpened = 2;
constexpr std::size_t kMaxPath = 260;
// Attribute bits a listing is compared on (the rest, such as "not content
// indexed", differ between file systems).
constexpr std::uint32_t kComparedAttributes =
    kFileAttributeReadOnly | kFileAttributeHidden | kFileAttributeSystem | kFileAttributeDirectory;

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::vector<std::string> Sorted(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  return items;
}

// Closes a key of the port at the end of a scope.
class PortKey {
 public:
  explicit PortKey(Registry& registry) : registry_(registry) {}
  ~PortKey() {
    if (key_ != 0) registry_.RegCloseKey(key_);
  }
  PortKey(const PortKey&) = delete;
  PortKey& operator=(const PortKey&) = delete;
  KeyHandle* out() { return &key_; }
  KeyHandle get() const { return key_; }

 private:
  Registry& registry_;
  KeyHandle key_ = 0;
};

struct Entry {
  std::string name;
  std::uint32_t attributes;
  bool operator<(const Entry& other) const { return name < other.name; }
  bool operator==(const Entry& other) const = default;
};

void PrintTo(const Entry& entry, std::ostream* out) {
  *out << entry.name << "(0x" << std::hex << entry.attributes << std::dec << ")";
}

}  // namespace

inline void PrintTo(const HarnessFactory& factory, std::ostream* out) { *out << factory.name; }

namespace {

class PortContract : public ::testing::TestWithParam<HarnessFactory> {
 protected:
  void SetUp() override { harness_ = GetParam().make(); }
  void TearDown() override {
    if (auto open = harness_->OpenFindCount()) {
      EXPECT_EQ(*open, 0) << "find handles left open";
    }
    harness_.reset();
  }

  ScreenSaverSettings& settings() { return harness_->settings(); }
  Registry& registry() { return harness_->registry(); }
  FileSystem& files() { return harness_->files(); }
  Programs& programs() { return harness_->programs(); }
  Session& session() { return harness_->session(); }
  Clock& clock() { return harness_->clock(); }
  Power& power() { return harness_->power(); }
  PortHarness& harness() { return *harness_; }

  // Every entry one search returns, in its order, with the compared bits;
  // the search is closed.
  std::vector<Entry> List(const std::string& pattern) {
    std::vector<Entry> entries;
    FindData data;
    const FindHandle search = files().FindFirstFileA(pattern, &data);
    if (search == 0) return entries;
    do {
      entries.push_back({data.name, data.attributes & kComparedAttributes});
    } while (files().FindNextFileA(search, &data));
    EXPECT_NE(files().FindClose(search), 0);
    return entries;
  }

  // Every entry one search returns, whole (short name included); closed.
  std::vector<FindData> ListData(const std::string& pattern) {
    std::vector<FindData> entries;
    FindData data;
    const FindHandle search = files().FindFirstFileA(pattern, &data);
    if (search == 0) return entries;
    do {
      entries.push_back(data);
    } while (files().FindNextFileA(search, &data));
    EXPECT_NE(files().FindClose(search), 0);
    return entries;
  }

  // The names, sorted, of one search.
  std::vector<std::string> ListedNames(const std::string& pattern) {
    std::vector<std::string> names;
    for (const FindData& entry : ListData(pattern)) names.push_back(entry.name);
    return Sorted(names);
  }

  // The reference walk's result; the fast walk, on one thread and on
  // several, must give exactly the same list on the same tree.
  std::vector<std::string> Walk(const std::string& pattern, bool recurse = true) {
    std::vector<std::string> found;
    FindScreenSavers(files(), pattern, recurse,
                     [&found](const std::string& path) { found.push_back(path); });
    for (unsigned threads : {1u, 4u}) {
      std::vector<std::string> fast;
      const bool complete = WalkScreenSavers(files(), pattern, recurse, WalkOptions{threads, 16},
                                             {}, [&fast](std::vector<std::string>&& paths) {
                                               fast.insert(fast.end(), paths.begin(), paths.end());
                                             });
      EXPECT_TRUE(complete);
      EXPECT_EQ(fast, found) << "fast walk on " << threads << " threads";
    }
    return found;
  }

  // Files must come out exactly in this order where the port lists in
  // creation order, and as the same multiset elsewhere.
  void ExpectWalkResult(const std::vector<std::string>& found,
                        const std::vector<std::string>& expected) {
    if (harness().ListsInCreationOrder()) {
      EXPECT_EQ(found, expected);
    } else {
      EXPECT_EQ(Sorted(found), Sorted(expected));
    }
  }

 private:
  std::unique_ptr<PortHarness> harness_;
};

std::vector<HarnessFactory> Harnesses() {
#ifdef _WIN32
  return {{"Win32", &MakeWin32Harness}};
#else
  return {{"Fake", &MakeFakeHarness}};
#endif
}

// The smallest bytes that pass for a PE image's headers: "MZ", e_lfanew
// pointing at "PE\0\0". Not a program that could run.
std::string PeHeadersOnly() {
  std::string image(0x80, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  image[0x3C] = 0x40;
  image.replace(0x40, 4, std::string("PE\0\0", 4));
  return image;
}

// A name no other test run or program uses.
std::string UniqueName(Clock& clock, const std::string& what) {
  return "Dormil contract " + what + " " + std::to_string(clock.GetTickCount64()) + " " +
         std::to_string(reinterpret_cast<std::uintptr_t>(&clock));
}

}  // namespace
}  // namespace dormil::contract
