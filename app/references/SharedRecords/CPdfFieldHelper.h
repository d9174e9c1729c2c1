#pragma once

#include <string>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "Refloom/IPdfCollection.h"
#include "app/references/IAttachmentFieldHelper.h"
#include "pf/Object.h"
#include "pf/Weak.h"

class CStyledString;
class PdfFieldHelperDataSource;

// The file-attachments field (34) of one record being edited, over the
// library's attachment collection: lists and removes links, and keeps a revert
// frame (the field as last read from or written to the library) that decides
// at save or revert which stored files the engine deletes. Without a
// collection it lists nothing and deletes nothing. Never throws.
class CPdfFieldHelper : public IAttachmentFieldHelper {
 public:
  // The data source is held weakly (a pf::Object that implements the protocol).
  CPdfFieldHelper(Refloom::IPdfCollection* collection, const std::wstring& value,
                  pf::Object* dataSource);
  // Deletes the files attached since the frame and not committed.
  ~CPdfFieldHelper() override;
  CPdfFieldHelper(const CPdfFieldHelper&) = delete;
  CPdfFieldHelper& operator=(const CPdfFieldHelper&) = delete;

  void GetInfo(const std::wstring& fieldText, std::vector<LinkInfoRec>& links) override;
  bool DeleteLink(int position, CStyledString& fieldText) override;
  void CommitSyncChanges(const std::wstring& syncedText) override;
  void SetRevertFrame(const std::wstring& fieldText) override;
  const std::wstring& GetRevertFrame() const override { return m_revertFrame; }

  // Appends a link to the file to the value: with copy the file is stored in the data
  // folder, and deleted again when the edit is reverted or the link is gone at the save.
  // False when nothing was added (no collection, the engine's refusal, the link limit).
  bool AppendLink(std::wstring& value, const std::wstring& path, bool copy);

  // After a save with that value: the stored files of links removed since the
  // frame, and of links attached and removed again, are deleted.
  void CommitChanges(const std::wstring& newValue);
  // When the edit is dropped: the files attached since the frame are deleted.
  void RevertChanges();

  PdfFieldHelperDataSource* dataSource() const;

 private:
  void _reset_revert_frame(const std::wstring& value);

  Ovalith::CBasePtr<Refloom::IPdfCollection> m_pCollection;
  pf::Weak<pf::Object> m_dataSource;
  std::wstring m_revertFrame;
  std::wstring m_addedLinks;
  bool m_linksDeleted = false;
};
