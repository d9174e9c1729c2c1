/*
 * Maps wide-text keys to records of the size the caller asks for, with lookup serving as both
 * search and insertion. Growth replaces only the array of pointers, so a returned entry keeps its
 * address until hashTableDestroy frees it. A table must go through hashTableInit first, since size
 * 0 is what tells lookup to allocate the array.
 */
#include "foundation/XML-Lite/HashTable.h"

#include <cstdint>
#include <cstdlib>
#include <cwchar>

namespace Ovalith {

namespace {

constexpr std::size_t kInitialSize = 64;

// Only the low 8 bits of each character count, so U+0141 and A collide and keysEqual tells them
// apart. The key ab gives 97 * 33 + 98 = 3299, which is slot 35 of 64.
std::uint64_t hashKey(const wchar_t* key) {
  std::uint64_t h = 0;
  for (; *key; ++key)
    h = h * 33 + (static_cast<std::uint64_t>(*key) & 0xFF);
  return h;
}

bool keysEqual(const wchar_t* a, const wchar_t* b) {
  return std::wcscmp(a, b) == 0;
}

// The slot holding key, or the empty slot where it belongs.
std::size_t probe(NAMED* const* slots, std::size_t size, const wchar_t* key, std::uint64_t h) {
  std::size_t i = static_cast<std::size_t>(h & (size - 1));
  // Steps downwards, wrapping from slot 0 to the last one; it ends because at least half the slots
  // are empty.
  while (slots[i] && !keysEqual(slots[i]->name, key))
    i = (i == 0 ? size : i) - 1;
  return i;
}

bool grow(HashTable* table) {
  std::size_t newSize = table->size * 2;
  // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of pointers
  auto** slots = static_cast<NAMED**>(std::calloc(newSize, sizeof(NAMED*)));
  if (!slots) return false;
  for (std::size_t i = 0; i < table->size; ++i) {
    NAMED* entry = table->v[i];
    // The wider mask can change an entry's slot, so each one is probed afresh.
    if (entry) slots[probe(slots, newSize, entry->name, hashKey(entry->name))] = entry;
  }
  std::free(table->v);
  table->v = slots;
  table->usedLim = table->size;
  table->size = newSize;
  return true;
}

}  // namespace

void hashTableInit(HashTable* table) {
  table->v = nullptr;
  table->size = 0;
  table->used = 0;
  table->usedLim = 0;
}

NAMED* lookup(HashTable* table, const wchar_t* key, std::size_t entrySize) {
  if (!table || !key) return nullptr;
  std::uint64_t h = hashKey(key);
  std::size_t slot = 0;
  if (table->size == 0) {
    if (entrySize == 0) return nullptr;
    // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of pointers
    table->v = static_cast<NAMED**>(std::calloc(kInitialSize, sizeof(NAMED*)));
    if (!table->v) return nullptr;
    table->size = kInitialSize;
    table->usedLim = kInitialSize / 2;
    slot = static_cast<std::size_t>(h & (kInitialSize - 1));
  } else {
    slot = probe(table->v, table->size, key, h);
    if (table->v[slot]) return table->v[slot];
    if (entrySize == 0) return nullptr;
    // With 64 slots the 33rd new key doubles the table, and its slot must then be found again in
    // the new array.
    if (table->used == table->usedLim) {
      if (!grow(table)) return nullptr;
      slot = probe(table->v, table->size, key, h);
    }
  }
  if (entrySize < sizeof(NAMED)) entrySize = sizeof(NAMED);
  auto* entry = static_cast<NAMED*>(std::calloc(1, entrySize));
  if (!entry) return nullptr;
  entry->name = key;
  table->v[slot] = entry;
  ++table->used;
  return entry;
}

void hashTableDestroy(HashTable* table) {
  if (!table) return;
  for (std::size_t i = 0; i < table->size; ++i)
    std::free(table->v[i]);
  std::free(table->v);
  hashTableInit(table);
}

// Adding keys during an iteration can grow the table, which frees the array these pointers walk.
void hashTableIterInit(HashTableIter* iter, const HashTable* table) {
  iter->p = table->v;
  iter->end = table->v ? table->v + table->size : nullptr;
}

NAMED* hashTableIterNext(HashTableIter* iter) {
  while (iter->p != iter->end) {
    NAMED* entry = *iter->p++;
    if (entry) return entry;
  }
  return nullptr;
}

}  // namespace Ovalith
