#pragma once

#include <vector>

#include "mfc/CString.h"

namespace WT {

// A most-recently-used list of texts kept under a preference key: the last used first,
// each text at most once, a fixed number of places.
class CRecentStringList {
 public:
  CRecentStringList(const CString& key, const CString& entryFormat, int capacity);
  virtual ~CRecentStringList() = default;

  // Empties entry index; the later entries move up.
  virtual void Remove(int index);
  // The text goes first; where it stood (or the last entry) makes room.
  virtual void Add(const CString& text);
  virtual void ReadList();
  virtual void WriteList();

  int GetSize() const { return static_cast<int>(entries_.size()); }
  const CString& operator[](int index) const { return entries_[static_cast<std::size_t>(index)]; }
  const CString& EntryFormat() const { return entryFormat_; }

 private:
  CString key_;
  CString entryFormat_;
  std::vector<CString> entries_;
};

}  // namespace WT
