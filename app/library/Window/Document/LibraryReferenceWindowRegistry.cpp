/*
 * Keeps the reference windows open on a library's records, in the order they were added, and
 * applies the document's requests to those that match a record list. Record lists are first turned
 * into key strings, which are compared with each window's record id. Methods that may close
 * windows work on a copy of the list, since closing changes it. Saving and closing report a
 * refusal to the caller, who must then leave the records alone.
 */
#include "app/library/Window/Document/LibraryReferenceWindowRegistry.h"

#include <algorithm>
#include <set>

#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "app/library/Window/Document/LibraryReferenceWindow.h"

void LibraryReferenceWindowRegistry::add(const pf::Ref<LibraryReferenceWindow>& window) {
  if (window) m_windows.push_back(window);
}

// The pointer is only compared, never followed; an unknown or null one removes nothing, and the
// remaining windows keep their order.
void LibraryReferenceWindowRegistry::remove(LibraryReferenceWindow* window) {
  m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(),
                                 [window](const auto& w) { return w.get() == window; }),
                  m_windows.end());
}

// The result is not owned: it stays valid only while the list, or someone else, holds the window.
LibraryReferenceWindow* LibraryReferenceWindowRegistry::first(const std::string& recordID) const {
  std::vector<pf::Ref<LibraryReferenceWindow>> all = on(recordID);
  return all.empty() ? nullptr : all.front().get();
}

std::vector<pf::Ref<LibraryReferenceWindow>> LibraryReferenceWindowRegistry::on(
    const std::string& recordID) const {
  std::vector<pf::Ref<LibraryReferenceWindow>> found;
  // New references, with index -1, are left out because they have no stored record to match. The
  // result holds its own references, so its windows outlive their removal from the list.
  for (const auto& window : m_windows)
    if (window->myRecordIndex() != -1 && window->myRefID() == recordID) found.push_back(window);
  return found;
}

// Returns the keys of all readable records, including those with no window open. Windows in the
// middle of a save are passed over.
std::vector<std::string> LibraryReferenceWindowRegistry::refresh(HVServices::IRecordList* records) {
  const std::vector<std::string> ids = keysOf(records);
  for (const std::string& id : ids)
    for (const auto& window : on(id))
      if (!window->isSaving()) window->refreshWithUserEdits();
  return ids;
}

// Stops at the first refusal; windows saved before it stay saved.
bool LibraryReferenceWindowRegistry::saveBeforeChange(HVServices::IRecordList* records) {
  for (const std::string& id : keysOf(records))
    for (const auto& window : on(id))
      if (!window->saveIfChanged_withCancel(false, true)) return false;
  return true;
}

// Answers 1 when the matching windows are closed or there were none, and 0 when one stayed open.
// If the second of three refuses, the third is neither reverted nor closed, but the second has
// already lost its edits.
std::int64_t LibraryReferenceWindowRegistry::closeFor(HVServices::IRecordList* records) {
  if (!records) return 1;
  const std::vector<std::string> keys = keysOf(records);
  const std::set<std::string> ids(keys.begin(), keys.end());
  std::int64_t answer = 1;
  // On a copy: a window takes itself off the list as it closes.
  const std::vector<pf::Ref<LibraryReferenceWindow>> windows = m_windows;
  for (const auto& window : windows) {
    if (answer == 0) break;
    if (!ids.count(window->myRefID())) continue;
    window->revertReference();
    answer = window->close_RefWindow() ? 1 : 0;
  }
  return answer;
}

void LibraryReferenceWindowRegistry::closeAll() {
  const std::vector<pf::Ref<LibraryReferenceWindow>> windows = m_windows;
  // Newest window first. One that refuses to close has its edits reverted and is asked once more;
  // that second answer is ignored, as the list is emptied either way.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if (!(*it)->close_RefWindow()) {
      (*it)->revertReference();
      (void)(*it)->close_RefWindow();
    }
  m_windows.clear();
}

bool LibraryReferenceWindowRegistry::canClose() {
  const std::vector<pf::Ref<LibraryReferenceWindow>> windows = m_windows;
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if (!(*it)->saveIfChanged_withCancel(false, true)) return false;
  return true;
}

// Records whose key can't be read are left out, so positions need not match the record list: three
// records with an unreadable second give two keys. A null list gives none, and repeated keys are
// kept.
std::vector<std::string> LibraryReferenceWindowRegistry::keysOf(HVServices::IRecordList* records) {
  std::vector<std::string> keys;
  for (std::int64_t i = 0; records && i < records->GetCount(); ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    if (records->GetRecordKey(i, key.Out()) == 0 && key) keys.emplace_back(key->c_str());
  }
  return keys;
}
