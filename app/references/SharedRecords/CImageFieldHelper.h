#pragma once

#include <string>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "Refloom/IImageCollection.h"
#include "app/references/IFigureFieldHelper.h"

// The figure field (55) of one record being edited, over the library's figure
// collection, with a revert frame: the key as last read from or written to the
// library. Without a collection nothing is deleted. Never throws.
class CImageFieldHelper : public IFigureFieldHelper {
 public:
  CImageFieldHelper(Refloom::IImageCollection* collection, const std::wstring& key);
  CImageFieldHelper(const CImageFieldHelper&) = delete;
  CImageFieldHelper& operator=(const CImageFieldHelper&) = delete;
  // Deletes the images captured since the frame and not committed.
  ~CImageFieldHelper() override;

  // Copies an image file into the library's figure store and makes its key the value; a
  // figure the value named is replaced, and goes at the next save. False when the store
  // refused the file.
  bool InsertImage(std::wstring& value, const std::wstring& path);
  // The stored file of a key; false when the key names none.
  bool KeyToPath(const std::wstring& key, std::wstring& path) const;
  // Opens the figure a key names with the desktop's program for it; false when the key
  // names no stored file or the desktop opened nothing.
  bool LaunchImage(const std::wstring& key) const;
  // Whether the key names a stored file, which can become a file attachment.
  bool CanConvert(const std::wstring& key) const;

  void SetRevertFrame(const std::wstring& key) override;
  const std::wstring& GetRevertFrame() const { return m_revertFrame; }
  // The view replaced or removed the frame's figure.
  void KeyDeleted() { m_keyDeleted = true; }
  // After a save with that key: a figure replaced or removed in the editor, and a figure
  // captured since the frame, are deleted from the library's store when the saved key (in
  // any case) differs.
  void CommitChanges(const std::wstring& newKey);
  // When the edit is dropped: the figures captured since the frame are deleted.
  void RevertChanges();

 private:
  void _reset_revert_frame(const std::wstring& key);

  Ovalith::CBasePtr<Refloom::IImageCollection> m_pCollection;
  std::wstring m_revertFrame;
  bool m_keyDeleted = false;
  std::vector<std::wstring> m_addedKeys;
};
