#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HVServices/IRecordList.h"
#include "pf/Ref.h"

class LibraryReferenceWindow;

// The reference windows open on a library's records, found by record id so that a change
// made elsewhere refreshes them, saves them first, or closes them. The library document
// owns one; a window joins it when it opens and leaves it when it closes.
class LibraryReferenceWindowRegistry {
 public:
  void add(const pf::Ref<LibraryReferenceWindow>& window);
  void remove(LibraryReferenceWindow* window);
  const std::vector<pf::Ref<LibraryReferenceWindow>>& windows() const { return m_windows; }

  // The first window open on the record; null when none is.
  LibraryReferenceWindow* first(const std::string& recordID) const;
  // Every window open on the record, first opened first; a window on a new, unsaved
  // reference is never one of a record's.
  std::vector<pf::Ref<LibraryReferenceWindow>> on(const std::string& recordID) const;

  // Every window of each record reloads it, keeping the user's edits; a second window
  // left stale would later write its old text over the change. The records' ids.
  std::vector<std::string> refresh(HVServices::IRecordList* records);
  // Every window of each record saves first, so that none keeps an older text to write
  // back after the change; false when the user cancelled one.
  bool saveBeforeChange(HVServices::IRecordList* records);
  // The records go to the trash: their windows drop their edits and close while each close
  // succeeds; 1 when none was refused.
  std::int64_t closeFor(HVServices::IRecordList* records);
  // The library closes: every window goes, newest first; one that keeps its edits (the
  // user cancelled its question) drops them, as it cannot outlive the library.
  void closeAll();
  // Whether every window, newest first, saved, dropped or kept its edits as the user chose.
  bool canClose();

  // The ids of the records of a list; a position that gives no id is skipped.
  static std::vector<std::string> keysOf(HVServices::IRecordList* records);

 private:
  std::vector<pf::Ref<LibraryReferenceWindow>> m_windows;
};
