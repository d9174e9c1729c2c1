/*
 * Holds one string table for the whole process and looks texts up in it under a mutex, so
 * installing a table and finding a text cannot overlap. A numeric id is looked up by its decimal
 * digits, so 64003 becomes the key "64003".
 */
#include "mfc/CAddinStringTable.h"

#include <mutex>
#include <string>

#include "platform/mfc/src/TextCodec.h"

namespace {

struct Installed {
  std::mutex mutex;
  pf::StringTable table;
};

Installed& Current() {
  static Installed installed;
  return installed;
}

}  // namespace

void CAddinStringTable::Install(pf::StringTable table) {
  Installed& current = Current();
  std::lock_guard lock(current.mutex);
  current.table = std::move(table);
}

bool CAddinStringTable::Find(std::string_view key, std::wstring* text) {
  Installed& current = Current();
  std::lock_guard lock(current.mutex);
  const std::string* found = current.table.find(key);
  if (found == nullptr) return false;
  if (text != nullptr) *text = TextCodec::FromUtf8OrLatin1(*found);
  return true;
}

bool CAddinStringTable::Find(unsigned id, std::wstring* text) {
  return Find(std::to_string(id), text);
}
