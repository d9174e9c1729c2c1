/*
 * Writes and reads the WT values as a plain sequence of fields, with small helpers for strings and
 * counts below and one pair of operators per type above them. Larger types are built by chaining
 * the operators of their members, so a FormatResult runs down through citations and hyperlinks to
 * single numbers and strings. Since nothing in the stream marks a field, each pair must name the
 * same fields in the same order. Counts read from the archive are held against the bytes left
 * before memory is set aside for them.
 */
#include "formats/wt/WTArchive.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cwchar>

#include "formats/wt/SharedTexts.h"
#include "mfc/CFile.h"

namespace WT {

// The file position runs ahead of what the archive has handed out, because reads are buffered; the
// flush must come before the position is taken.
std::uint64_t ArchiveBytesLeft(CArchive& archive) {
  // Flushing a loading archive gives its unread buffered bytes back to the file.
  archive.Flush();
  CFile* file = archive.GetFile();
  // With no file behind the archive nothing counts as left, so ReadBoundedCount refuses any count
  // above 0.
  if (file == nullptr) return 0;
  const std::uint64_t length = file->GetLength();
  const std::uint64_t position = file->GetPosition();
  // The comparison keeps a position beyond the end from wrapping to a huge unsigned number.
  return position < length ? length - position : 0;
}

std::uint32_t ReadBoundedCount(CArchive& archive, std::uint32_t minBytes) {
  std::int32_t count = 0;
  archive >> count;
  if (count < 0) AfxThrowArchiveException(CArchiveException::endOfFile);
  // An empty container needs no room, so this common case skips the flush and the file queries.
  if (count == 0) return 0;
  // Multiplied in 64 bits, so the product cannot overflow. For example, 3 items of 4 bytes need 12
  // and are refused when 11 are left; a minBytes of 0 counts as 1.
  const std::uint64_t needed = static_cast<std::uint64_t>(count) * (minBytes == 0 ? 1 : minBytes);
  if (needed > ArchiveBytesLeft(archive)) AfxThrowArchiveException(CArchiveException::endOfFile);
  return static_cast<std::uint32_t>(count);
}

// The count is in bytes, not characters, and no terminating zero is written.
void StoreUtf8(CArchive& archive, const std::string& text) {
  archive << static_cast<std::int32_t>(text.size());
  archive.Write(text.data(), static_cast<unsigned>(text.size()));
}

void LoadUtf8(CArchive& archive, std::string& text) {
  const std::uint32_t count = ReadBoundedCount(archive, 1);
  // Filled as a local first, so a short read throws with the caller's text unchanged.
  std::string bytes(count, '\0');
  if (count > 0 && archive.Read(bytes.data(), count) != count) {
    AfxThrowArchiveException(CArchiveException::endOfFile);
  }
  text = std::move(bytes);
}

// Every character takes 4 bytes whatever the size of wchar_t, which is why LoadWide asks for 4
// bytes per item.
void StoreWide(CArchive& archive, const std::wstring& text) {
  archive << static_cast<std::int32_t>(text.size());
  for (wchar_t c : text)
    archive << static_cast<std::uint32_t>(c);
}

void LoadWide(CArchive& archive, std::wstring& text) {
  const std::uint32_t count = ReadBoundedCount(archive, 4);
  std::wstring chars;
  // The count has passed the check by now, so at most a quarter of the bytes left is reserved in
  // characters.
  chars.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t c = 0;
    archive >> c;
    chars.push_back(static_cast<wchar_t>(c));
  }
  text = std::move(chars);
}

// WriteCount has its own form, different from the int32 count of the vector operator. Writing such
// a list with << would compile but change the bytes.
void StoreStringList(CArchive& archive, const std::vector<CString>& list) {
  archive.WriteCount(static_cast<std::uint32_t>(list.size()));
  for (const CString& s : list)
    archive << s;
}

void LoadStringList(CArchive& archive, std::vector<CString>& list) {
  // ReadCount does not go through ReadBoundedCount, so the bound is applied here, in 64 bits to
  // keep the product from overflowing.
  const std::uint32_t count = archive.ReadCount();
  // Each string takes at least its 4-byte length.
  if (static_cast<std::uint64_t>(count) * 4 > ArchiveBytesLeft(archive)) {
    AfxThrowArchiveException(CArchiveException::endOfFile);
  }
  // Cleared only after the check: a refused count leaves the old list in place.
  list.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    list.emplace_back();
    archive >> list.back();
  }
}

namespace {

// The record number travels as an int; text that is not a number gives 0.
std::int32_t RecNumToInt(const CString& text) {
  if (text.IsEmpty()) return 0;
  wchar_t* end = nullptr;
  // wcstol sets errno on overflow but does not reset it on success, so an older error would
  // otherwise be taken for its own.
  errno = 0;
  const long n = std::wcstol(text, &end, 10);
  // An unmoved end means no digits were found. The INT_MIN and INT_MAX tests matter where long has
  // 64 bits. Text after the digits is ignored: "12a" gives 12.
  if (end == static_cast<const wchar_t*>(text) || errno == ERANGE || n < INT_MIN || n > INT_MAX) {
    return 0;
  }
  return static_cast<std::int32_t>(n);
}

// No record has the number 0: it comes back as no record number, so that a
// citation the application could not resolve keeps the text it had.
CString RecNumFromInt(std::int32_t n) {
  if (n == 0) return CString();
  CString text;
  text.Format(L"%d", n);
  return text;
}

}  // namespace

}  // namespace WT

using namespace WT;

CArchive& operator<<(CArchive& ar, const std::string& text) {
  StoreUtf8(ar, text);
  return ar;
}
CArchive& operator>>(CArchive& ar, std::string& text) {
  LoadUtf8(ar, text);
  return ar;
}
CArchive& operator<<(CArchive& ar, const std::wstring& text) {
  StoreWide(ar, text);
  return ar;
}
CArchive& operator>>(CArchive& ar, std::wstring& text) {
  LoadWide(ar, text);
  return ar;
}

// The record number is text in memory but an int in the stream, so only its value survives: "007"
// comes back as "7". SharedGroups is not written, and loading leaves that member as it was.
CArchive& operator<<(CArchive& ar, const Citation& v) {
  ar << v.Author << v.Year << RecNumToInt(v.RecNum) << v.IDText << v.Note;
  // The casts fix each flag at 4 bytes.
  ar << static_cast<std::int32_t>(v.ExcludeAuth) << static_cast<std::int32_t>(v.ExcludeYear)
     << static_cast<std::int32_t>(v.AuthorYear) << static_cast<std::int32_t>(v.Hidden);
  ar << v.Prefix << v.Suffix << v.Pages << v.MDL;
  return ar;
}

CArchive& operator>>(CArchive& ar, Citation& v) {
  ar >> v.Author >> v.Year;
  // Read through a local because the member is text; it must be taken between Year and IDText,
  // where the storing side put it.
  std::int32_t recNum = 0;
  ar >> recNum;
  v.RecNum = RecNumFromInt(recNum);
  ar >> v.IDText >> v.Note >> v.ExcludeAuth >> v.ExcludeYear >> v.AuthorYear >> v.Hidden;
  ar >> v.Prefix >> v.Suffix >> v.Pages >> v.MDL;
  return ar;
}

// The whole citation comes first, in the layout of its own operator, so a field added to Citation
// also changes this type and every other that contains one.
CArchive& operator<<(CArchive& ar, const FormattedCitation& v) {
  return ar << v.citation << v.Footnote << v.Contiguous << v.NoteID << v.SectionID;
}
CArchive& operator>>(CArchive& ar, FormattedCitation& v) {
  return ar >> v.citation >> v.Footnote >> v.Contiguous >> v.NoteID >> v.SectionID;
}

// ReferenceGroups and Citations go through the vector template, each with its own count in front.
CArchive& operator<<(CArchive& ar, const FormatSpec& v) {
  ar << v.DocumentName << v.DocumentID << v.FileExtension << v.Style << v.StartingRefnum
     << v.SectionCount << v.RequestFlag << v.CategoriesEnabled;
  return ar << v.ReferenceGroups << v.Citations;
}
CArchive& operator>>(CArchive& ar, FormatSpec& v) {
  ar >> v.DocumentName >> v.DocumentID >> v.FileExtension >> v.Style >> v.StartingRefnum >>
      v.SectionCount >> v.RequestFlag >> v.CategoriesEnabled;
  return ar >> v.ReferenceGroups >> v.Citations;
}

CArchive& operator<<(CArchive& ar, const RecordKey& v) {
  return ar << v.app << v.dbID << v.key << v.timestamp;
}
CArchive& operator>>(CArchive& ar, RecordKey& v) {
  return ar >> v.app >> v.dbID >> v.key >> v.timestamp;
}

CArchive& operator<<(CArchive& ar, const RecordID& v) {
  return ar << v.number;
}
CArchive& operator>>(CArchive& ar, RecordID& v) {
  return ar >> v.number;
}

CArchive& operator<<(CArchive& ar, const RecordSetRow& v) {
  ar << v.id;
  // No count is written for the columns, so both sides must agree on their number.
  for (const CString& c : v.Columns)
    ar << c;
  return ar << v.Extra;
}
CArchive& operator>>(CArchive& ar, RecordSetRow& v) {
  ar >> v.id;
  // Reads as many columns as the row already has; the stream does not say how many there are.
  for (CString& c : v.Columns)
    ar >> c;
  return ar >> v.Extra;
}

CArchive& operator<<(CArchive& ar, const SearchSpec& v) {
  return ar << v.Text << v.Kind << v.Option;
}
CArchive& operator>>(CArchive& ar, SearchSpec& v) {
  return ar >> v.Text >> v.Kind >> v.Option;
}

CArchive& operator<<(CArchive& ar, const ReferenceGroup& v) {
  return ar << v.kind << v.heading << v.alignment << v.records;
}
CArchive& operator>>(CArchive& ar, ReferenceGroup& v) {
  return ar >> v.kind >> v.heading >> v.alignment >> v.records;
}

CArchive& operator<<(CArchive& ar, const RetractionInfo& v) {
  return ar << v.Reasons << v.Link;
}
CArchive& operator>>(CArchive& ar, RetractionInfo& v) {
  return ar >> v.Reasons >> v.Link;
}

CArchive& operator<<(CArchive& ar, const RetractedReference& v) {
  return ar << v.citation << v.info;
}
CArchive& operator>>(CArchive& ar, RetractedReference& v) {
  return ar >> v.citation >> v.info;
}

CArchive& operator<<(CArchive& ar, const std::set<int>& values) {
  // The count lets the loader know where the set ends; the values follow in ascending order, as
  // std::set iterates.
  ar << static_cast<std::int32_t>(values.size());
  for (int v : values)
    ar << static_cast<std::int32_t>(v);
  return ar;
}
CArchive& operator>>(CArchive& ar, std::set<int>& values) {
  // Each element is exactly 4 bytes, so this bound is exact and not just a minimum.
  const std::uint32_t count = ReadBoundedCount(ar, 4);
  values.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    std::int32_t v = 0;
    ar >> v;
    // A value that comes twice is kept once, so the set can end up smaller than the count.
    values.insert(v);
  }
  return ar;
}

CArchive& operator<<(CArchive& ar, const LibraryKeyItem& v) {
  return ar << v.name << v.recordIDs;
}
CArchive& operator>>(CArchive& ar, LibraryKeyItem& v) {
  return ar >> v.name >> v.recordIDs;
}

CArchive& operator<<(CArchive& ar, const HyperlinkItem& v) {
  return ar << v.start << v.length << v.refNumber << v.URL;
}
CArchive& operator>>(CArchive& ar, HyperlinkItem& v) {
  return ar >> v.start >> v.length >> v.refNumber >> v.URL;
}

// Changing the fields here also changes the smallest size of an entry, on which the reserve in the
// loading of FormatResult relies.
CArchive& operator<<(CArchive& ar, const FormattedCitationResult& v) {
  return ar << v.Author << v.Year << v.RecNum << v.IDText << v.DisplayText << v.RecordXML
            << v.Hyperlink;
}
CArchive& operator>>(CArchive& ar, FormattedCitationResult& v) {
  return ar >> v.Author >> v.Year >> v.RecNum >> v.IDText >> v.DisplayText >> v.RecordXML >>
         v.Hyperlink;
}

CArchive& operator<<(CArchive& ar, const RefListItem& v) {
  return ar << v.Text << v.Indents;
}
CArchive& operator>>(CArchive& ar, RefListItem& v) {
  return ar >> v.Text >> v.Indents;
}

CArchive& operator<<(CArchive& ar, const GroupedRefListHeading& v) {
  return ar << v.kind << v.Text << v.alignment;
}
CArchive& operator>>(CArchive& ar, GroupedRefListHeading& v) {
  return ar >> v.kind >> v.Text >> v.alignment;
}

CArchive& operator<<(CArchive& ar, const GroupedRefListItem& v) {
  return ar << v.Headings << v.ReferenceCount << v.RefNumbers;
}
CArchive& operator>>(CArchive& ar, GroupedRefListItem& v) {
  return ar >> v.Headings >> v.ReferenceCount >> v.RefNumbers;
}

CArchive& operator<<(CArchive& ar, const FormatResult& v) {
  ar << v.Citations << v.RefList << v.GroupedRefList << v.SectionRefLists
     << v.SectionGroupedRefLists;
  // Uses the string list form in the middle of the chain; the loader must switch to LoadStringList
  // at the same place.
  StoreStringList(ar, v.LibrariesUsed);
  ar << v.LibraryKeys << v.DefaultGroupsFlag << v.DefaultGroups << v.CustomGroupsFlag
     << v.CustomGroups << v.RemappedKeys << v.RetractedReferences;
  return ar;
}
CArchive& operator>>(CArchive& ar, FormatResult& v) {
  // Reads the layout the vector operator wrote for Citations, count first. The loop is written out
  // here so that room can be reserved and each record text handed to records as soon as it is
  // loaded.
  const std::uint32_t count = ReadBoundedCount(ar, 1);
  v.Citations.clear();
  // Room for them all at once, where growing would leave up to half of it unused: an entry
  // takes at least 40 bytes of the archive (six counts and a link's three numbers), so the
  // room asked for stays within a few times the bytes that back it.
  v.Citations.reserve(std::min<std::uint64_t>(count, ArchiveBytesLeft(ar) / 40));
  // One object for the whole loop, so it sees the RecordXML of all entries of this result, and it
  // is gone when the load ends.
  SharedTexts records;
  for (std::uint32_t i = 0; i < count; ++i) {
    FormattedCitationResult& c = v.Citations.emplace_back();
    ar >> c;
    records.share(c.RecordXML);
  }
  ar >> v.RefList >> v.GroupedRefList >> v.SectionRefLists >> v.SectionGroupedRefLists;
  LoadStringList(ar, v.LibrariesUsed);
  ar >> v.LibraryKeys >> v.DefaultGroupsFlag >> v.DefaultGroups >> v.CustomGroupsFlag >>
      v.CustomGroups >> v.RemappedKeys >> v.RetractedReferences;
  return ar;
}

// With so many similar settings in a row, a swapped pair may load without any exception and just
// end up in the wrong fields. Change both operators together.
CArchive& operator<<(CArchive& ar, const FigureLayoutSpec& v) {
  return ar << v.NumberPeriod << v.EndWithPeriod << v.InlineBlankLines << v.ListBlankLines
            << v.ListPageBreaks << v.FigurePlacement << v.FigureCaptionPosition
            << v.FigureCaptionOwnLine << v.TablePlacement << v.TableCaptionPosition
            << v.TableCaptionOwnLine;
}
CArchive& operator>>(CArchive& ar, FigureLayoutSpec& v) {
  return ar >> v.NumberPeriod >> v.EndWithPeriod >> v.InlineBlankLines >> v.ListBlankLines >>
         v.ListPageBreaks >> v.FigurePlacement >> v.FigureCaptionPosition >>
         v.FigureCaptionOwnLine >> v.TablePlacement >> v.TableCaptionPosition >>
         v.TableCaptionOwnLine;
}

CArchive& operator<<(CArchive& ar, const ImportResult& v) {
  // As in FormatResult, the library names use the string list form, while the keys after them use
  // the template form.
  StoreStringList(ar, v.Libraries);
  return ar << v.LibraryKeys;
}
CArchive& operator>>(CArchive& ar, ImportResult& v) {
  LoadStringList(ar, v.Libraries);
  return ar >> v.LibraryKeys;
}

CArchive& operator<<(CArchive& ar, const Refloom::HotKey& v) {
  return ar << v.key << v.modifiers << v.keyCode << v.extra;
}
CArchive& operator>>(CArchive& ar, Refloom::HotKey& v) {
  return ar >> v.key >> v.modifiers >> v.keyCode >> v.extra;
}

CArchive& operator<<(CArchive& ar, const HotKeys& v) {
  // The keys are written without a count, so their number and order are part of the format.
  for (const auto& k : v.keys)
    ar << k;
  return ar;
}
CArchive& operator>>(CArchive& ar, HotKeys& v) {
  // Fills the entries already present in v.keys, without adding or removing any.
  for (auto& k : v.keys)
    ar >> k;
  return ar;
}
