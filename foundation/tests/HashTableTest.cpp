// The name tables: open addressing keyed by wide text.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/XML-Lite/HashTable.h"
#include "foundation/XML-Lite/WideFileOpen.h"
#include "pf/test/TempDir.h"

using namespace Ovalith;

namespace {

// The table creates these itself, with the key in the inherited name and value starting at zero.
struct Entry : NAMED {
  int value;
};

TEST(HashTable, GrowsAtTheThirtyThirdKeyAndKeepsEveryKey) {
  HashTable table;
  hashTableInit(&table);
  EXPECT_EQ(lookup(&table, L"a", 0), nullptr);  // find-only on an empty table
  EXPECT_EQ(table.size, 0u);
  // All keys are made before the first insertion because the table keeps pointers into them;
  // adding strings later could move them.
  std::vector<std::wstring> keys;
  for (int i = 0; i < 100; ++i)
    keys.push_back(L"key" + std::to_wstring(i));
  for (int i = 0; i < 100; ++i) {
    auto* entry = lookupEntry<Entry>(&table, keys[i].c_str(), true);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->value, 0);
    // Compares addresses: the entry holds the caller's pointer and not a copy, so a key must
    // outlive its entry.
    EXPECT_EQ(entry->name, keys[i].c_str());
    entry->value = i + 1;
    // The table stays at most half full: 32 keys fit 64 slots, while the 33rd would need 66 and
    // doubles it to 128.
    if (i == 31) {
      EXPECT_EQ(table.size, 64u);
    }
    if (i == 32) {
      EXPECT_EQ(table.size, 128u);
    }
    EXPECT_LE(table.used * 2, table.size);
  }
  EXPECT_EQ(table.used, 100u);
  for (int i = 0; i < 100; ++i) {
    std::wstring copy = keys[i];  // found by content, not by address
    auto* entry = lookupEntry<Entry>(&table, copy.c_str(), false);
    ASSERT_NE(entry, nullptr) << i;
    EXPECT_EQ(entry->value, i + 1);
    EXPECT_EQ(lookupEntry<Entry>(&table, copy.c_str(), true), entry);  // no duplicate
  }
  EXPECT_EQ(table.used, 100u);
  EXPECT_EQ(lookup(&table, L"absent", 0), nullptr);

  HashTableIter iter;
  hashTableIterInit(&iter, &table);
  // The values 1 to 100 are distinct, so a set of 100 proves that the iterator missed no entry.
  std::set<int> seen;
  while (NAMED* entry = hashTableIterNext(&iter))
    seen.insert(static_cast<Entry*>(entry)->value);
  EXPECT_EQ(seen.size(), 100u);
  hashTableDestroy(&table);
  EXPECT_EQ(table.size, 0u);
}

TEST(HashTable, KeysThatHashAlikeAreToldApart) {
  // Only the low 8 bits of each character enter the hash.
  const wchar_t a[] = {L'A', 0};
  // 0x41, 0x141 and 0x1F641 share the low byte 0x41 and so hash alike. Lookup must compare whole
  // keys and go on to the next slot on a mismatch.
  const wchar_t b[] = {wchar_t(0x141), 0};
  const wchar_t c[] = {wchar_t(0x1F641), 0};
  HashTable table;
  hashTableInit(&table);
  auto* ea = lookupEntry<Entry>(&table, a, true);
  auto* eb = lookupEntry<Entry>(&table, b, true);
  auto* ec = lookupEntry<Entry>(&table, c, true);
  ASSERT_TRUE(ea && eb && ec);
  EXPECT_NE(ea, eb);
  EXPECT_NE(eb, ec);
  EXPECT_EQ(lookupEntry<Entry>(&table, b, false), eb);
  EXPECT_EQ(lookupEntry<Entry>(&table, c, false), ec);
  EXPECT_EQ(table.used, 3u);
  hashTableDestroy(&table);
}

TEST(WideFileOpen, OpensByWidePath) {
  EXPECT_EQ(_wfopen(L"", L"r"), nullptr);
  EXPECT_EQ(_wfopen(nullptr, L"r"), nullptr);
  EXPECT_EQ(_wfopen(L"/tmp", L""), nullptr);
  pf::test::TempDir dir;
  // The name is written as UTF-8 bytes and opened below through its wide form, so the two match
  // only if _wfopen() converts the path correctly.
  auto path = dir.write("caf\xC3\xA9 \xF0\x9F\x98\x80.xml", "<r/>");
  std::wstring wide = dir.path().wstring() + L"/caf\u00E9 \U0001F600.xml";
  std::FILE* file = _wfopen(wide.c_str(), L"r");
  ASSERT_NE(file, nullptr);
  char buffer[8] = {};
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, file), 4u);
  std::fclose(file);
  EXPECT_EQ(_wfopen((dir.path().wstring() + L"/missing").c_str(), L"r"), nullptr);
}

}  // namespace
