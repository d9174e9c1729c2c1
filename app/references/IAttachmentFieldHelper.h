#pragma once

#include <string>
#include <vector>

class CStyledString;

// What merging a synced record needs of the reference editor's helper for the
// file attachments field (CPdfFieldHelper of reference editing, which
// implements this): the links of a field text, deleting one, committing the
// synced text's files, and the revert value (the field text as the editor
// last read it from the library).
class IAttachmentFieldHelper {
 public:
  // One link of a file attachments field.
  struct LinkInfoRec {
    std::wstring text;
    std::wstring path;
    bool flag = false;
  };

  virtual ~IAttachmentFieldHelper() = default;

  // The links of a field text in order, one per non-empty line; empty when
  // the helper has no attachment collection.
  virtual void GetInfo(const std::wstring& fieldText, std::vector<LinkInfoRec>& links) = 0;
  // Removes the link at a position (from 0) of the styled text's links; true
  // when removed, the text then holding the new field text.
  virtual bool DeleteLink(int position, CStyledString& fieldText) = 0;
  // Brings the stored files from the revert value in line with the synced text.
  virtual void CommitSyncChanges(const std::wstring& syncedText) = 0;
  virtual void SetRevertFrame(const std::wstring& fieldText) = 0;
  virtual const std::wstring& GetRevertFrame() const = 0;
};
