#pragma once

#include <optional>
#include <string>
#include <vector>

#include "HVServices/IRecordAttachments.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IPdfCollection.h"
#include "app/references/IAttachmentFieldHelper.h"
#include "pf/Object.h"
#include "pf/Weak.h"

class CStyledString;
class OZRecord;
class PdfFieldHelperDataSource;
class PdfFieldHelperDelegate;

namespace pf {
class Pasteboard;
class Window;
}  // namespace pf

namespace Refloom {
class IAttachmentSrcDataSink;
}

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
  // A helper of a stored record of a library document (held weakly), without a data source.
  CPdfFieldHelper(Refloom::IPdfCollection* collection, const std::wstring& value,
                  pf::Object* libraryDocument, std::string recordID);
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

  // Adds one link from a source, the stored file named by the options from the record's
  // fields. reported tells whether the user was already told why nothing was added (the
  // link limit's alerts), so that a caller does not tell again.
  bool AppendLink(CStyledString& value, const OZRecord* record,
                  Refloom::IAttachmentSrcDataSink* source, bool copy, bool* reported = nullptr,
                  const HVServices::IRecordAttachments::RenameOptions* options = nullptr,
                  std::wstring* newName = nullptr);
  // Attaches the file at path (stored in the data folder when useRelative); with commit the
  // new value is committed at once. A failure nobody reported is told unless suppressed.
  bool AppendLink(CStyledString& value, const OZRecord* record, const std::wstring& path,
                  int useRelative, bool commit, bool suppressMessage);
  // Stores bytes under a proposed file name (always in the data folder).
  bool AppendLink(CStyledString& value, const OZRecord* record, const wchar_t* linkName,
                  const void* data, long length, bool* reported = nullptr,
                  const HVServices::IRecordAttachments::RenameOptions* options = nullptr,
                  std::wstring* newName = nullptr);
  // Attaches the files in order (a pasteboard's file names), after asking the link limit for
  // all of them; the first failure nobody reported is told and ends the loop. True when at
  // least one file was attached.
  bool AppendLinks(CStyledString& value, const OZRecord* record,
                   const std::vector<std::wstring>& files, bool commit);

  // Stores the files the value links where they lie in the data folder and links the
  // copies instead; the counts say how many were stored and how many could not be.
  bool MakeRelative(CStyledString& value, const OZRecord* record, long& converted,
                    long& unconverted, bool commit);
  bool CanMakeRelative(const std::wstring& text);
  // Whether the stored files of the links at the indices (all links without) may be renamed.
  bool CanRenameRelativePdfs(const std::wstring& text, const std::vector<long>* indices);
  // The longest name an attachment's file may be given; 0 without a collection.
  long MaxNewFilenameLength();

  // The n-th link as a URL: a link with a scheme as it is, a path as a file URL.
  std::optional<std::string> GetNthLink(const std::wstring& text, int n);
  // The window side of the helper (defined with the reference windows' code):
  // Opens the n-th link: a PDF in the program's PDF window (one that shows it already comes
  // to the front; a new one needs the record's document and id), anything else as
  // LaunchLinkExtern does.
  void LaunchLink(const std::wstring& text, int n);
  // Hands the n-th link to the desktop: a program, a script or a file outside the data
  // folder is opened only when the user agrees; a refusal is told.
  void LaunchLinkExtern(const std::wstring& text, int n);
  // The save panel for the n-th attachment, named as its file; nothing unless CanSavePdfAs.
  // The delegate copies the file when the user saved (SavePdfAs).
  void RunSavePdfAsDlg(const std::wstring& text, int n, pf::Window* window,
                       PdfFieldHelperDelegate* delegate);
  // The attach panel, its check box on when new files are copied into the data folder.
  static void RunLinkToPdfDlg(pf::Window* window, PdfFieldHelperDelegate* delegate);
  // The number of file names on the pasteboard; 0 without any.
  static long CountFiles(pf::Pasteboard* pasteboard);
  static bool ContainsFiles(pf::Pasteboard* pasteboard) { return CountFiles(pasteboard) > 0; }
  // Attaches every file named on the pasteboard, as the list overload does.
  bool AppendLinks(CStyledString& value, const OZRecord* record, pf::Pasteboard* pasteboard,
                   bool commit);
  // Whether the n-th link names a file or folder that exists.
  bool CanSavePdfAs(const std::wstring& text, int n);
  // The n-th link's file path, when CanSavePdfAs.
  std::optional<std::wstring> PdfPathToSave(const std::wstring& text, int n);
  // Copies the n-th attachment to destination: a file replaces what is there, a folder never
  // does. A failure is told.
  bool SavePdfAs(const std::wstring& text, int n, const std::wstring& destination);
  // A copy of the data source's record, empty without one.
  void GetCurrentRecord(OZRecord& out) const;

  // The user default "pdfCreateRelativeLinks": on unless set to 0.
  static bool GetCopyToPdfFolderPref();
  static bool IsPdfFile(const std::wstring& path);

  // After a save with that value: the stored files of links removed since the
  // frame, and of links attached and removed again, are deleted.
  void CommitChanges(const std::wstring& newValue);
  // When the edit is dropped: the files attached since the frame are deleted.
  void RevertChanges();

  PdfFieldHelperDataSource* dataSource() const;
  // The document and record id the helper serves: the data source's as they are now (a new
  // record gets its id at its first save), else those it was made with.
  pf::Object* libraryDocument() const;
  std::string recordID() const;

 private:
  void _reset_revert_frame(const std::wstring& value);
  // Asks the engine whether n more links would pass the limit; tells the user when so.
  bool _exceeds_link_limit(const std::wstring& value, long n);
  // The links of a text as the engine lists them (name, path); false on the engine's error.
  bool listLinks(const std::wstring& text, std::vector<LinkInfoRec>& links, std::int32_t flag,
                 std::vector<std::wstring>* targets = nullptr);

  Ovalith::CBasePtr<Refloom::IPdfCollection> m_pCollection;
  pf::Weak<pf::Object> m_dataSource;
  pf::Weak<pf::Object> m_libraryDocument;
  std::string m_recordID;
  std::wstring m_revertFrame;
  std::wstring m_addedLinks;
  bool m_linksDeleted = false;
};
