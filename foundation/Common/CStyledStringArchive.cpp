/*
 * Writes styled strings to an archive and reads them back, from a single run up to a vector, each
 * level using the operators of the one below. Writers of arrays, strings and vectors refuse a
 * loading archive and too many runs before they emit a byte. Readers take the fields in the order
 * the writers put them and add runs and strings only as they are read; for strings,
 * ValidateStyleRuns then decides whether the runs fit the text. The variant operators wrap the
 * vector in a TObject and leave the conversion to it.
 */
#include "foundation/Common/CStyledStringArchive.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "mfc/CArchiveException.h"
#include "mfc/CString.h"
#include "mfc/ObjectVariant.h"
#include "mfc/TObject.h"

namespace {

constexpr int kMaxArchivedRuns = 0xFFFF;

// Counts what Merged would return without building it, so both must use the same test: bold, bold,
// plain gives 2.
int MergedCount(const CStyleRunArray& runs) {
  int count = 0;
  for (int i = 0; i < runs.GetSize(); ++i) {
    if (i == 0 || !runs[i].SameStyle(runs[i - 1])) ++count;
  }
  return count;
}

// Throws before anything is written when the runs cannot fit the 16-bit count.
void CheckArchivable(const CArchive& archive, const CStyleRunArray& runs) {
  // The size test comes first, so ordinary arrays are never scanned.
  if (runs.GetSize() > kMaxArchivedRuns && MergedCount(runs) > kMaxArchivedRuns)
    AfxThrowArchiveException(CArchiveException::badIndex, archive.m_strFileName);
}

CStyleRunArray FromRuns(const std::vector<CStyleRunElement>& runs) {
  CStyleRunArray array;
  array.SetSize(static_cast<int>(runs.size()));
  std::copy(runs.begin(), runs.end(), array.GetData());
  return array;
}

CStyleRunArray Merged(const CStyleRunArray& runs) {
  std::vector<CStyleRunElement> merged;
  for (int i = 0; i < runs.GetSize(); ++i) {
    if (!merged.empty() && merged.back().SameStyle(runs[i])) {
      merged.back().length += runs[i].length;
    } else {
      merged.push_back(runs[i]);
    }
  }
  return FromRuns(merged);
}

// The count is narrowed to 16 bits here, so callers must already have checked or merged the runs.
// A single plain run of 12 is written as byte 0 and int32 12; an empty array as byte 1 and count
// 0.
void WriteRuns(CArchive& archive, const CStyleRunArray& runs) {
  if (runs.GetSize() == 1 && runs[0].IsPlain()) {
    archive << static_cast<std::uint8_t>(0) << static_cast<std::int32_t>(runs[0].length);
    return;
  }
  archive << static_cast<std::uint8_t>(1) << static_cast<std::uint16_t>(runs.GetSize());
  for (int i = 0; i < runs.GetSize(); ++i)
    archive << runs[i];
}

}  // namespace

CArchive& operator<<(CArchive& archive, const CStyleRunElement& run) {
  archive << static_cast<std::int32_t>(run.length) << run.face << run.size;
  archive << CString(run.FontName());
  archive << run.charSet;
  return archive;
}

CArchive& operator>>(CArchive& archive, CStyleRunElement& run) {
  std::int32_t length;
  std::uint16_t face;
  std::uint16_t size;
  CString fontName;
  std::uint8_t charSet;
  archive >> length >> face >> size >> fontName >> charSet;
  // The run is touched only after all its fields have been read, so a read that throws leaves it
  // as it was.
  run = CStyleRunElement{};
  run.length = length;
  run.face = face;
  run.size = size;
  run.SetFontName(fontName.View());
  run.charSet = charSet;
  return archive;
}

CArchive& operator<<(CArchive& archive, const CStyleRunArray& runs) {
  if (archive.IsLoading())
    AfxThrowArchiveException(CArchiveException::readOnly, archive.m_strFileName);
  CheckArchivable(archive, runs);
  if (runs.GetSize() > kMaxArchivedRuns) {
    WriteRuns(archive, Merged(runs));
  } else {
    WriteRuns(archive, runs);
  }
  return archive;
}

CArchive& operator>>(CArchive& archive, CStyleRunArray& runs) {
  runs.SetSize(0);
  std::uint8_t form;
  archive >> form;
  if (form == 0) {
    // Room for the one run only: a formatted list reads one per citation.
    std::int32_t length;
    archive >> length;
    // Growing from empty zero-fills the slot, so setting the length is enough to make the run
    // plain.
    runs.SetSize(1);
    runs[0].length = length;
    return archive;
  }
  std::uint16_t count;
  archive >> count;
  // Every run kept has been backed by its bytes; the array is filled once.
  std::vector<CStyleRunElement> read;
  for (int i = 0; i < count; ++i) {
    CStyleRunElement run;
    archive >> run;
    read.push_back(run);
  }
  runs = FromRuns(read);
  return archive;
}

CArchive& operator<<(CArchive& archive, const CStyledString& text) {
  if (archive.IsLoading())
    AfxThrowArchiveException(CArchiveException::readOnly, archive.m_strFileName);
  // Checked here too, because the array operator's own check would come after the text had been
  // written.
  CheckArchivable(archive, text.runs);
  archive << CString(std::wstring_view(text.text));
  archive << text.runs;
  return archive;
}

CArchive& operator>>(CArchive& archive, CStyledString& text) {
  CString read;
  archive >> read;
  text.text.assign(read.View());
  archive >> text.runs;
  // Needs both text and runs in place. Three characters with runs adding up to 4 end up as one
  // plain run of 3.
  text.ValidateStyleRuns();
  return archive;
}

CArchive& operator<<(CArchive& archive, const std::vector<CStyledString>& strings) {
  if (archive.IsLoading())
    AfxThrowArchiveException(CArchiveException::readOnly, archive.m_strFileName);
  if (strings.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    AfxThrowArchiveException(CArchiveException::badIndex, archive.m_strFileName);
  // All strings are checked before the count goes out, so one unsuitable string stops the vector
  // before its first byte.
  for (const CStyledString& s : strings)
    CheckArchivable(archive, s.runs);
  archive << static_cast<std::int32_t>(strings.size());
  for (const CStyledString& s : strings)
    archive << s;
  return archive;
}

CArchive& operator>>(CArchive& archive, std::vector<CStyledString>& strings) {
  std::int32_t count;
  archive >> count;
  // Must precede the cast, which would turn -1 into an enormous count.
  if (count < 0) AfxThrowArchiveException(CArchiveException::endOfFile);
  const auto wanted = static_cast<std::size_t>(count);
  if (strings.size() > wanted) strings.resize(wanted);
  // Strings beyond the present ones are added as they are read, so a count
  // that the data does not back reserves nothing.
  for (std::size_t i = 0; i < wanted; ++i) {
    // Present strings are overwritten in place; a new one is added only when its turn comes.
    if (i == strings.size()) strings.emplace_back();
    archive >> strings[i];
  }
  return archive;
}

COleVariant& operator<<(COleVariant& variant, const std::vector<CStyledString>& strings) {
  // TObject is built over a non-const vector, as in the reading operator below, hence the
  // const_cast.
  TObject<std::vector<CStyledString>> object(const_cast<std::vector<CStyledString>&>(strings));
  static_cast<tagVARIANT&>(variant) << object;
  return variant;
}

const COleVariant& operator>>(const COleVariant& variant, std::vector<CStyledString>& strings) {
  TObject<std::vector<CStyledString>> object(strings);
  static_cast<const tagVARIANT&>(variant) >> object;
  return variant;
}
