/*
 * Edits the file attachments field of one record through the library's attachment collection. The
 * field is a text with one link per line; the engine changes a copy of it, and the caller's value
 * is replaced only when that succeeds. Beside it the helper keeps the revert frame, the links
 * added since then and a flag for deleted links. CommitChanges uses these to clean up files after
 * a save, RevertChanges after a dropped edit, and the destructor reverts whatever was not
 * committed.
 */
#include "app/references/SharedRecords/CPdfFieldHelper.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <system_error>

#include "HVServices/IWideStringImp.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Controllers/ControllerAlert.h"
#include "app/core/Records/OZRecord.h"
#include "app/references/IRenameSinkImp.h"
#include "app/references/SharedRecords/LibraryRecordDocument.h"
#include "app/references/SharedRecords/PdfFieldHelperDataSource.h"
#include "app/references/SharedRecords/Scrap.h"
#include "app/references/SrcFileSink.h"
#include "foundation/Common/CStyledString.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/TextRule.h"
#include "pf/UserDefaults.h"
#include "pf/Workspace.h"

namespace {

// Collects the links of a value, one entry per link.
class GetInfoSinkImp : public Refloom::IPdfCollection::IGetLinkInfoSink {
 public:
  explicit GetInfoSinkImp(std::vector<IAttachmentFieldHelper::LinkInfoRec>& out) : m_out(out) {}
  // Only the Ex form brings the relative flag this list needs, so the short form is accepted and
  // ignored.
  bool WriteLinkInfo(const wchar_t*, const wchar_t*) noexcept override { return true; }
  bool WriteLinkInfoEx(const wchar_t* name, const wchar_t* path, bool relative,
                       const wchar_t*) noexcept override {
    // The callback is noexcept, so a failed allocation must be caught here; it is logged and the
    // listing goes on.
    try {
      m_out.push_back({name ? name : L"", path ? path : L"", relative});
    } catch (...) {
      Common::LogCaught();
    }
    return true;
  }

 private:
  std::vector<IAttachmentFieldHelper::LinkInfoRec>& m_out;
};

// Collects the targets of a value's links, in order.
class LaunchLinkSinkImp : public Refloom::IPdfCollection::IGetLinkInfoSink {
 public:
  explicit LaunchLinkSinkImp(std::vector<std::wstring>& out) : m_out(out) {}
  bool WriteLinkInfo(const wchar_t*, const wchar_t* target) noexcept override {
    try {
      // A null target still adds an empty entry, which keeps the positions in step with the links.
      m_out.emplace_back(target ? target : L"");
    } catch (...) {
      Common::LogCaught();
    }
    return true;
  }
  bool WriteLinkInfoEx(const wchar_t*, const wchar_t*, bool, const wchar_t*) noexcept override {
    return true;
  }

 private:
  std::vector<std::wstring>& m_out;
};

// Bytes handed to the engine as a new attachment under a proposed name.
class SrcBufferSink : public Refloom::IAttachmentSrcDataSink {
 public:
  // Copies the bytes, so the caller's buffer need not outlive the constructor. A negative length
  // counts as 0.
  SrcBufferSink(std::wstring name, const void* data, long length)
      : m_name(std::move(name)),
        m_bytes(static_cast<const char*>(data), static_cast<std::size_t>(std::max(0L, length))) {}
  virtual ~SrcBufferSink() = default;
  const wchar_t* ProposedName() noexcept override { return m_name.c_str(); }
  bool SrcIsFile() noexcept override { return false; }
  const wchar_t* GetFilepath() noexcept override { return nullptr; }
  // The pointer handed out leads into m_bytes and is valid only while this sink lives. Either out
  // pointer may be null.
  HVServices::HVResult GetBuffer(const void** data, std::int64_t* length) noexcept override {
    if (data) *data = m_bytes.data();
    if (length) *length = static_cast<std::int64_t>(m_bytes.size());
    return 0;
  }

 private:
  std::wstring m_name;
  std::string m_bytes;
};

void pdfHelperAlert(const pf::String& title, const pf::String& message) {
  Controller::AlertContent alert;
  alert.messageText = Common::WideText(title);
  alert.informativeText = Common::WideText(message);
  alert.buttons.push_back({Common::wLocalString("OK"), 1});
  (void)Controller::PresentAlert(alert);
}

void pdfHelperAlert(const char* messageKey) {
  pdfHelperAlert(Common::localized("Refloom"), Common::localized(messageKey));
}

std::wstring trimmedLink(const std::wstring& text) {
  std::size_t a = 0, b = text.size();
  while (a < b && std::iswspace(text[a]))
    ++a;
  while (b > a && std::iswspace(text[b - 1]))
    --b;
  return text.substr(a, b - a);
}

bool hasScheme(const std::wstring& text) {
  const std::size_t colon = text.find(L':');
  // A scheme needs at least two characters before the colon, so a drive letter as in "C:" is taken
  // as a path, while "https:" with its colon at position 5 passes.
  if (colon == std::wstring::npos || colon < 2) return false;
  return std::all_of(text.begin(), text.begin() + std::ptrdiff_t(colon), [](wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
           c == L'+' || c == L'-' || c == L'.';
  });
}

}  // namespace

// With a data source the document and record ID are asked for anew at each use, so they follow
// what the source currently shows.
CPdfFieldHelper::CPdfFieldHelper(Refloom::IPdfCollection* collection, const std::wstring& value,
                                 pf::Object* dataSource)
    : m_pCollection(collection), m_dataSource(dataSource) {
  _reset_revert_frame(value);
}

// This form fixes the document and record ID at construction; libraryDocument and recordID fall
// back to them when there is no data source.
CPdfFieldHelper::CPdfFieldHelper(Refloom::IPdfCollection* collection, const std::wstring& value,
                                 pf::Object* libraryDocument, std::string recordID)
    : m_pCollection(collection),
      m_libraryDocument(libraryDocument),
      m_recordID(std::move(recordID)) {
  _reset_revert_frame(value);
}

CPdfFieldHelper::~CPdfFieldHelper() {
  RevertChanges();
}

PdfFieldHelperDataSource* CPdfFieldHelper::dataSource() const {
  // Gives null both for no object and for one of another type, and the callers treat the two
  // alike.
  return dynamic_cast<PdfFieldHelperDataSource*>(m_dataSource.get());
}

pf::Object* CPdfFieldHelper::libraryDocument() const {
  if (PdfFieldHelperDataSource* source = dataSource())
    return dynamic_cast<pf::Object*>(source->libraryDocument());
  return m_libraryDocument.get();
}

std::string CPdfFieldHelper::recordID() const {
  if (PdfFieldHelperDataSource* source = dataSource()) return source->recordID();
  return m_recordID;
}

// Starts a new editing period: the value becomes the frame and nothing is pending. CommitChanges
// must do its clean-up before calling this, as it needs all three old values.
void CPdfFieldHelper::_reset_revert_frame(const std::wstring& value) {
  m_revertFrame = value;
  m_addedLinks.clear();
  m_linksDeleted = false;
}

void CPdfFieldHelper::SetRevertFrame(const std::wstring& fieldText) {
  // Only the frame moves. Added links and the deletion flag stay pending, so a sync in the middle
  // of an edit does not make the helper forget files it still has to settle.
  m_revertFrame = fieldText;
}

void CPdfFieldHelper::GetInfo(const std::wstring& fieldText, std::vector<LinkInfoRec>& links) {
  links.clear();
  if (!m_pCollection) return;
  GetInfoSinkImp sink(links);
  // A listing that fails midway may have written some links already, so they are dropped and the
  // caller sees an empty list.
  if (m_pCollection->ListLinks(fieldText.c_str(), &sink, 1) != 0) links.clear();
}

bool CPdfFieldHelper::DeleteLink(int position, CStyledString& fieldText) {
  if (!m_pCollection) return false;
  // The engine works on this copy; the caller's text and the deletion flag change only once the
  // removal has succeeded.
  Ovalith::CBasePtr<HVServices::IWideStringImp> value(
      HVServices::IWideStringImp::CreateInstance(fieldText.text.c_str()));
  if (!value || m_pCollection->RemoveLink(position, value.get()) != 0) return false;
  // The engine's text with one plain run (none when empty).
  fieldText = CStyledString(value->str().c_str());
  // Makes the next CommitChanges compare the frame with the saved value.
  m_linksDeleted = true;
  return true;
}

bool CPdfFieldHelper::AppendLink(std::wstring& value, const std::wstring& path, bool copy) {
  if (!m_pCollection) return false;
  Ovalith::CBasePtr<HVServices::IWideStringImp> text(
      HVServices::IWideStringImp::CreateInstance(value.c_str()));
  Refloom::SrcFileSink source(path);
  bool added = false;
  // Success needs both a zero result and the added flag, since the call can return without error
  // and still have added nothing.
  if (!text ||
      m_pCollection->AddLink(&source, copy, nullptr, nullptr, text.get(), &added, nullptr) != 0 ||
      !added)
    return false;
  value = text->str();
  // The new link is the value's last line: its file goes again unless a save keeps it.
  std::wstring link = value;
  // Trailing line ends go first, otherwise the search for the last break would leave an empty
  // link. "a\rb\r" becomes "a\rb" and then "b".
  while (!link.empty() && (link.back() == L'\r' || link.back() == L'\n'))
    link.pop_back();
  if (const auto cut = link.find_last_of(L"\r\n"); cut != std::wstring::npos)
    link.erase(0, cut + 1);
  // The added links are themselves kept as a field text, joined by returns, so the engine can read
  // them like any other value.
  if (!m_addedLinks.empty()) m_addedLinks += L"\r";
  m_addedLinks += link;
  return true;
}

void CPdfFieldHelper::CommitChanges(const std::wstring& newValue) {
  if (m_pCollection) {
    // Example: the frame is "A\rB"; the user deletes A, adds C and D, deletes D and saves "B\rC".
    // This call compares "A\rB" with "B\rC", and the next one "C\rD" with "B\rC", because D was
    // never in the frame.
    if (m_linksDeleted)
      (void)m_pCollection->DeleteUnreferenced(m_revertFrame.c_str(), newValue.c_str(),
                                              AnyRecordsOnScrap());
    if (!m_addedLinks.empty())
      (void)m_pCollection->DeleteUnreferenced(m_addedLinks.c_str(), newValue.c_str(),
                                              AnyRecordsOnScrap());
  }
  _reset_revert_frame(newValue);
}

void CPdfFieldHelper::RevertChanges() {
  // Compared with an empty text, none of the added links counts as kept. The frame itself is not
  // passed, so the links the library's record had are left out of this clean-up.
  if (m_pCollection && !m_addedLinks.empty())
    (void)m_pCollection->DeleteUnreferenced(m_addedLinks.c_str(), L"", AnyRecordsOnScrap());
  m_addedLinks.clear();
  m_linksDeleted = false;
}

void CPdfFieldHelper::CommitSyncChanges(const std::wstring& syncedText) {
  // Runs whatever the deletion flag says, since the links may have been removed by the sync and
  // not in this editor. The frame is not moved here; the caller does that with SetRevertFrame
  // afterwards.
  if (m_pCollection)
    (void)m_pCollection->DeleteUnreferenced(m_revertFrame.c_str(), syncedText.c_str(),
                                            AnyRecordsOnScrap());
}

// --- appending

bool CPdfFieldHelper::_exceeds_link_limit(const std::wstring& value, long n) {
  if (!m_pCollection) return false;
  bool exceeds = false;
  // A failed query counts as no objection, and the add that follows can still be refused by the
  // engine.
  if (m_pCollection->WouldExceedLinkLimit(value.c_str(), n, &exceeds) != 0 || !exceeds)
    return false;
  std::int32_t limit = 0;
  (void)m_pCollection->GetLinkLimit(&limit);
  // The alert is shown here, so a caller that gets true must treat the refusal as already
  // reported.
  pdfHelperAlert(pf::String::format(Common::localized("IDS_PDF_EXCEEDS_EXACT_LINK_LIMIT"),
                                    static_cast<long>(limit)),
                 pf::String());
  return true;
}

bool CPdfFieldHelper::AppendLink(CStyledString& value, const OZRecord* record,
                                 Refloom::IAttachmentSrcDataSink* source, bool copy, bool* reported,
                                 const HVServices::IRecordAttachments::RenameOptions* options,
                                 std::wstring* newName) {
  if (newName) newName->clear();
  // told means the user already knows why nothing was added, which lets callers tell a limit or a
  // cancel from a failure that still needs an alert.
  bool told = false, result = false;
  if (source && m_pCollection) {
    if (_exceeds_link_limit(value.text, 1)) {
      told = true;
    } else {
      Ovalith::CBasePtr<HVServices::IWideStringImp> text(
          HVServices::IWideStringImp::CreateInstance(value.text.c_str()));
      Ovalith::CBasePtr<HVServices::IWideStringImp> name(
          HVServices::IWideStringImp::CreateInstance(L""));
      // The engine can ask this sink for record fields when it names the file. A null record is
      // replaced by an empty one, so the sink is there in either case.
      Refloom::IRenameSinkImp fields(record ? *record : OZRecord());
      bool added = false;
      const HVServices::HVResult rc = text && name
                                          ? m_pCollection->AddLink(source, copy, options, &fields,
                                                                   text.get(), &added, name.get())
                                          : HVServices::kErrMemory;
      // The engine can refuse for the limit even though the check above let the link through.
      if (rc == HVServices::kErrAttachmentLinkLimit) {
        pdfHelperAlert("IDS_PDF_LINK_LIMIT");
        told = true;
      } else if (rc == HVServices::kErrCancelled) {
        // The user cancelled, so no alert follows, but the caller must not show its own either.
        told = true;
      } else if (rc == 0 && added) {
        // The new link is the value's last line: its file goes again unless a save keeps it.
        std::wstring link = text->str();
        while (!link.empty() && (link.back() == L'\r' || link.back() == L'\n'))
          link.pop_back();
        if (const auto cut = link.find_last_of(L"\r\n"); cut != std::wstring::npos)
          link.erase(0, cut + 1);
        // Only copies are noted as added. A link to a file left in its place stays out of the
        // list, so dropping the edit does not hand that file to the clean-up.
        if (copy) {
          if (!m_addedLinks.empty()) m_addedLinks += L"\r";
          m_addedLinks += link;
        }
        value = CStyledString(text->str().c_str());
        if (newName) *newName = name->str();
        result = true;
      }
    }
  }
  if (reported) *reported = told;
  return result;
}

// Wraps a path as a source and passes any nonzero useRelative on as a request to copy. It shows
// the general alert only for a failure that was not reported yet, unless the caller suppresses it.
bool CPdfFieldHelper::AppendLink(CStyledString& value, const OZRecord* record,
                                 const std::wstring& path, int useRelative, bool commit,
                                 bool suppressMessage) {
  if (!m_pCollection) return false;
  Refloom::SrcFileSink source(path);
  bool reported = false;
  if (AppendLink(value, record, &source, useRelative != 0, &reported)) {
    // Committing at once makes the new value the frame and empties the pending list, so a later
    // revert no longer removes this file.
    if (commit) CommitChanges(value.text);
    return true;
  }
  if (!reported && !suppressMessage) pdfHelperAlert("IDS_PDF_LINK_NOT_ADDED");
  return false;
}

bool CPdfFieldHelper::AppendLink(CStyledString& value, const OZRecord* record,
                                 const wchar_t* linkName, const void* data, long length,
                                 bool* reported,
                                 const HVServices::IRecordAttachments::RenameOptions* options,
                                 std::wstring* newName) {
  if (newName) newName->clear();
  // These early returns leave reported unwritten, so the caller should set it beforehand.
  if (!linkName || !*linkName || !data) return false;
  SrcBufferSink source(linkName, data, length);
  // Bytes in memory have no file to link to, so they go in as a copy.
  return AppendLink(value, record, &source, true, reported, options, newName);
}

bool CPdfFieldHelper::AppendLinks(CStyledString& value, const OZRecord* record,
                                  const std::vector<std::wstring>& files, bool commit) {
  if (files.empty()) return false;
  // The whole batch is checked before the first file is added, so too many files are refused
  // together. Empty names count here although the loop skips them.
  if (_exceeds_link_limit(value.text, static_cast<long>(files.size()))) return false;
  // Read once, so that the files of one batch are treated alike even if an alert is shown in
  // between.
  const bool copy = GetCopyToPdfFolderPref();
  const char* failure = files.size() == 1 ? "IDS_PDF_LINK_NOT_ADDED" : "IDS_PDF_LINKS_NOT_ADDED";
  bool any = false;
  for (const std::wstring& file : files) {
    if (file.empty()) continue;
    Refloom::SrcFileSink source(file);
    bool reported = false;
    if (AppendLink(value, record, &source, copy, &reported)) {
      // After a reported failure, such as a cancelled file, the loop goes on with the next one; an
      // unreported failure shows one alert and stops the batch.
      any = true;
    } else if (!reported) {
      pdfHelperAlert(failure);
      break;
    }
  }
  // Links added before a stop remain in the value and are committed, and the result is true if at
  // least one went in.
  if (any && commit) CommitChanges(value.text);
  return any;
}

// --- converting and renaming

bool CPdfFieldHelper::MakeRelative(CStyledString& value, const OZRecord* record, long& converted,
                                   long& unconverted, bool commit) {
  if (!m_pCollection) return false;
  Ovalith::CBasePtr<HVServices::IWideStringImp> text(
      HVServices::IWideStringImp::CreateInstance(value.text.c_str()));
  // The added links go along with the value because converting can change a link's text; with the
  // old text a later commit or revert could no longer match it.
  Ovalith::CBasePtr<HVServices::IWideStringImp> added(
      HVServices::IWideStringImp::CreateInstance(m_addedLinks.c_str()));
  if (!text || !added) return false;
  Refloom::IRenameSinkImp fields(record ? *record : OZRecord());
  std::int64_t done = 0, left = 0;
  // On failure the value, the added links and both counts stay as the caller had them.
  if (m_pCollection->MakeRelative(0, &fields, text.get(), added.get(), &done, &left) != 0)
    return false;
  value = CStyledString(text->str().c_str());
  m_addedLinks = added->str();
  converted = static_cast<long>(done);
  unconverted = static_cast<long>(left);
  if (commit) CommitChanges(value.text);
  return true;
}

bool CPdfFieldHelper::CanMakeRelative(const std::wstring& text) {
  bool can = false;
  // A failed query counts as no.
  return m_pCollection && m_pCollection->CanMakeRelative(text.c_str(), &can) == 0 && can;
}

bool CPdfFieldHelper::CanRenameRelativePdfs(const std::wstring& text,
                                            const std::vector<long>* indices) {
  std::vector<LinkInfoRec> links;
  if (!m_pCollection || !listLinks(text, links, 1)) return false;
  // An index outside the list counts as a link that cannot be renamed, so stale selections do no
  // harm.
  auto canRename = [&](long i) {
    bool can = false;
    return i >= 0 && std::size_t(i) < links.size() &&
           m_pCollection->CanRenameRelative(links[std::size_t(i)].text.c_str(), &can) == 0 && can;
  };
  // Given indices restrict the question to those links, and an empty list answers false. A null
  // pointer asks about every link of the text.
  if (indices) return std::any_of(indices->begin(), indices->end(), canRename);
  for (long i = 0; i < static_cast<long>(links.size()); ++i)
    if (canRename(i)) return true;
  return false;
}

long CPdfFieldHelper::MaxNewFilenameLength() {
  std::int32_t length = 0;
  // 0 stands for an unknown length; isFilenameTooLong of RenameAttachmentChecks, when given it,
  // applies only its byte limit.
  if (!m_pCollection || m_pCollection->GetLongestNewName(&length) != 0) return 0;
  return length;
}

// --- opening and copying

bool CPdfFieldHelper::listLinks(const std::wstring& text, std::vector<LinkInfoRec>& links,
                                std::int32_t flag, std::vector<std::wstring>* targets) {
  links.clear();
  if (targets) targets->clear();
  if (!m_pCollection) return false;
  GetInfoSinkImp sink(links);
  if (m_pCollection->ListLinks(text.c_str(), &sink, flag) != 0) {
    links.clear();
    return false;
  }
  // The targets need a second listing because the two sinks take different callbacks. If it fails,
  // the links remain valid and the result is still true, so a caller must check the size of
  // targets by itself.
  if (targets) {
    LaunchLinkSinkImp launch(*targets);
    if (m_pCollection->ListLinks(text.c_str(), &launch, flag) != 0) targets->clear();
  }
  return true;
}

std::optional<std::string> CPdfFieldHelper::GetNthLink(const std::wstring& text, int n) {
  std::vector<LinkInfoRec> links;
  std::vector<std::wstring> targets;
  // The index is tested against targets and not links, since targets can be empty after a
  // successful listing.
  if (n < 0 || !listLinks(text, links, 1, &targets) || std::size_t(n) >= targets.size())
    return std::nullopt;
  const std::wstring link = trimmedLink(targets[std::size_t(n)]);
  if (link.empty()) return std::nullopt;
  const std::string utf8 =
      pf::String::fromWide(link).value_or(pf::String()).utf8().value_or(std::string());
  // A link with a scheme, such as one starting with "https:", is returned as it stands; anything
  // else is taken as a path and made a file URL.
  if (hasScheme(link)) return utf8;
  return pf::Workspace::fileURL(std::filesystem::path(utf8));
}

std::optional<std::wstring> CPdfFieldHelper::PdfPathToSave(const std::wstring& text, int n) {
  std::vector<LinkInfoRec> links;
  if (n < 0 || !listLinks(text, links, 0) || std::size_t(n) >= links.size()) return std::nullopt;
  const std::wstring& path = links[std::size_t(n)].path;
  std::error_code error;
  // The existence test uses an error code, so a path that cannot be examined gives no value
  // instead of an exception.
  if (path.empty() || !std::filesystem::exists(std::filesystem::path(path), error))
    return std::nullopt;
  return path;
}

bool CPdfFieldHelper::CanSavePdfAs(const std::wstring& text, int n) {
  return PdfPathToSave(text, n).has_value();
}

bool CPdfFieldHelper::SavePdfAs(const std::wstring& text, int n, const std::wstring& destination) {
  namespace fs = std::filesystem;
  bool saved = false;
  if (const std::optional<std::wstring> source = PdfPathToSave(text, n); source) {
    std::error_code error;
    const fs::path from(*source), to(destination);
    // Folders and files differ: a folder is copied with its contents only to a place where nothing
    // exists, while a file replaces the one at the destination.
    if (fs::is_directory(from, error)) {
      // A folder never goes over something that is there.
      saved = !fs::exists(to, error) &&
              (fs::copy(from, to, fs::copy_options::recursive, error), !error);
    } else {
      saved = fs::copy_file(from, to, fs::copy_options::overwrite_existing, error) && !error;
    }
  }
  // This also covers an index without a stored file, where no copy was tried.
  if (!saved) pdfHelperAlert("IDS_ATTACHMENT_NOT_COPIED");
  return saved;
}

void CPdfFieldHelper::GetCurrentRecord(OZRecord& out) const {
  // The output is cleared first, so without a data source or a current record the caller gets an
  // empty record and not its old contents.
  out = OZRecord();
  if (PdfFieldHelperDataSource* source = dataSource())
    if (OZRecord* record = source->ozRecord()) out = *record;
}

bool CPdfFieldHelper::GetCopyToPdfFolderPref() {
  pf::UserDefaults* defaults = pf::UserDefaults::standardIfAny();
  if (!defaults) return true;
  // A stored text is read as a number, so "0" turns copying off and "1" turns it on. Other kinds
  // of value are tried next, and with no setting at all the answer is to copy.
  if (std::optional<std::string> text = defaults->stringForKey("pdfCreateRelativeLinks"))
    return std::atoi(text->c_str()) != 0;
  if (std::optional<pf::Value> v = defaults->objectForKey("pdfCreateRelativeLinks"))
    return v->boolValue(true);
  return true;
}

bool CPdfFieldHelper::IsPdfFile(const std::wstring& path) {
  const std::filesystem::path p(path);
  // Only the name decides: "A.PDF" counts as a PDF, and the file is neither opened nor required to
  // exist.
  std::wstring ext = p.extension().wstring();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](wchar_t c) { return std::towlower(c); });
  return ext == L".pdf";
}
