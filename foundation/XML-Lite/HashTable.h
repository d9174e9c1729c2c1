#pragma once

#include <cstddef>

namespace Ovalith {

// First field of every table entry: the key, wide text that the caller keeps alive.
// Entry records of a table derive from this and add their own zeroed fields.
struct NAMED {
  const wchar_t* name;
};

// Open addressing keyed by wide text; never more than half full.
struct HashTable {
  NAMED** v;            // slot array
  std::size_t size;     // 0 or a power of two
  std::size_t used;     // number of entries
  std::size_t usedLim;  // entries allowed before the slot array doubles
};

struct HashTableIter {
  NAMED** p;
  NAMED** end;
};

void hashTableInit(HashTable* table);

// The entry for key. With entrySize 0 only finds; otherwise a missing key gets a new
// zeroed entry of entrySize bytes pointing at key. None when memory runs out.
NAMED* lookup(HashTable* table, const wchar_t* key, std::size_t entrySize);

void hashTableDestroy(HashTable* table);
void hashTableIterInit(HashTableIter* iter, const HashTable* table);
NAMED* hashTableIterNext(HashTableIter* iter);

// Typed form of lookup for entry records derived from NAMED.
template <typename Entry>
Entry* lookupEntry(HashTable* table, const wchar_t* key, bool create) {
  static_assert(sizeof(Entry) >= sizeof(NAMED));
  return static_cast<Entry*>(lookup(table, key, create ? sizeof(Entry) : 0));
}

}  // namespace Ovalith
