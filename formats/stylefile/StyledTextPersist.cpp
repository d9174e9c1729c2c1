// Styled strings, their runs and the character style of template items in a tagged
// archive. Runs are stored by start offset; a string's first run is left out when it is
// plain, and a reader puts a plain run in front again.
#include <algorithm>
#include <cwctype>
#include <string>

#include "formats/stylefile/PersistFonts.h"
#include "formats/stylefile/TPersist.h"

namespace Ovalith {

namespace {

enum : std::uint16_t {
  kText = 0x20,
  kRuns = 0x21,
  kRun = 0x22,
  kRunStart = 0x23,
  kRunFont = 0x24,
  kRunSize = 0x25,
  kRunFace = 0x26,
  kRunCharset = 0x27,
  kRunFontName = 0x28,
  kStyleFont = 0x10,
  kStyleSize = 0x11,
  kStyleFace = 0x12,
  kStyleCharset = 0x13,
  kStyleFontName = 0x14,
};

bool IsSymbolFontName(std::wstring_view name) {
  std::wstring lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) {
    return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  });
  return lower == L"symbol" || lower == L"wingdings";
}

void PlainRunOver(CStyledString& s) {
  s.runs.SetSize(0);
  if (!s.text.empty()) {
    CStyleRunElement run;
    run.length = s.GetLength();
    s.runs.Add(run);
  }
}

// Runs read with their start offsets in `length` become runs with lengths. Starts that do
// not ascend, or lie outside the text, are dropped; the text before the first start gets
// a plain run.
void StartsToLengths(CStyledString& s) {
  const int textLength = s.GetLength();
  CStyleRunArray kept;
  if (textLength > 0) {
    int previous = -1;
    for (int i = 0; i < s.runs.GetSize(); ++i) {
      const int start = s.runs[i].length;
      if (start <= previous || start < 0 || start >= textLength) continue;
      kept.Add(s.runs[i]);
      previous = start;
    }
    if (kept.IsEmpty() || kept[0].length != 0) kept.InsertAt(0, CStyleRunElement{});
    for (int i = 0; i < kept.GetSize(); ++i) {
      const int next = i + 1 < kept.GetSize() ? kept[i + 1].length : textLength;
      kept[i].length = next - kept[i].length;
    }
  }
  s.runs = kept;
  s.ValidateStyleRuns();
}

}  // namespace

void LoadStyledField(CTaggedArchive& archive, CStyledString& field) {
  if (archive.CurrentType() == TagItem::kString) {
    archive >> field.text;
    PlainRunOver(field);
    return;
  }
  TPersist<CStyledString> persist(field);
  archive.LoadObject(persist);
}

void StoreStyledField(CTaggedArchive& archive, std::uint16_t tag, CStyledString& field) {
  archive.OpenBlock(tag);
  TPersist<CStyledString> persist(field);
  archive.StoreObject(persist);
}

// --- styled string

template <>
void TPersist<CStyledString>::Load(CTaggedArchive& archive) {
  switch (archive.CurrentTag()) {
    case kText:
      archive >> m_record.text;
      PlainRunOver(m_record);
      break;
    case kRuns: {
      m_record.runs.SetSize(0);
      TPersist<CStyleRunArray> runs(m_record.runs);
      archive.LoadObject(runs);
      StartsToLengths(m_record);
      break;
    }
    default:
      break;
  }
}

template <>
void TPersist<CStyledString>::Store(CTaggedArchive& archive) {
  archive.OpenBlock(kText);
  archive << m_record.text;
  if (m_record.runs.IsEmpty()) return;
  CStyleRunArray starts = m_record.runs;
  int offset = 0;
  for (int i = 0; i < starts.GetSize(); ++i) {
    const int length = starts[i].length;
    starts[i].length = offset;
    offset += length;
  }
  if (starts[0].IsPlain()) starts.RemoveAt(0);
  archive.OpenBlock(kRuns);
  TPersist<CStyleRunArray> runs(starts);
  archive.StoreObject(runs);
}

// --- runs (each run's `length` holds its start offset here)

template <>
void TPersist<CStyleRunArray>::Load(CTaggedArchive& archive) {
  if (archive.CurrentTag() != kRun) return;
  CStyleRunElement run;
  TPersist<CStyleRunElement> persist(run);
  archive.LoadObject(persist);
  m_record.Add(run);
}

template <>
void TPersist<CStyleRunArray>::Store(CTaggedArchive& archive) {
  for (int i = 0; i < m_record.GetSize(); ++i) {
    archive.OpenBlock(kRun);
    TPersist<CStyleRunElement> persist(m_record[i]);
    archive.StoreObject(persist);
  }
}

template <>
void TPersist<CStyleRunElement>::Load(CTaggedArchive& archive) {
  switch (archive.CurrentTag()) {
    case kRunStart:
      archive >> m_record.length;
      break;
    case kRunFont: {
      std::int32_t number = 0;
      archive >> number;
      std::wstring name;
      std::uint8_t charset = 0;
      GetPersistFontInfo(number, name, charset);
      m_record.SetFontName(name);
      m_record.charSet = charset;
      break;
    }
    case kRunSize:
      archive >> m_record.size;
      break;
    case kRunFace:
      archive >> m_record.face;
      break;
    case kRunCharset: {
      std::int32_t charset = 0;
      archive >> charset;
      m_record.charSet = static_cast<std::uint8_t>(charset);
      break;
    }
    case kRunFontName: {
      std::wstring name;
      archive >> name;
      m_record.SetFontName(TruncatePersistFontName(name));
      break;
    }
    default:
      break;
  }
}

template <>
void TPersist<CStyleRunElement>::Store(CTaggedArchive& archive) {
  const std::wstring name(m_record.FontName());
  archive.OpenBlock(kRunStart);
  archive << static_cast<std::int32_t>(m_record.length);
  archive.OpenBlock(kRunFont);
  archive << GetPersistFontNum(name);
  archive.OpenBlock(kRunSize);
  archive << m_record.size;
  archive.OpenBlock(kRunFace);
  archive << m_record.face;
  if (m_record.charSet != 0 && !(m_record.charSet == 2 && IsSymbolFontName(name))) {
    archive.OpenBlock(kRunCharset);
    archive << static_cast<std::int32_t>(m_record.charSet);
  }
  if (!name.empty()) {
    archive.OpenBlock(kRunFontName);
    archive << name;
  }
}

// --- character style of a template item

template <>
void TPersist<TextStyle>::Load(CTaggedArchive& archive) {
  switch (archive.CurrentTag()) {
    case kStyleFont: {
      std::int32_t number = 0;
      archive >> number;
      GetPersistFontInfo(number, m_record.fontName, m_record.charset);
      break;
    }
    case kStyleSize:
      archive >> m_record.size;
      break;
    case kStyleFace:
      archive >> m_record.face;
      break;
    case kStyleCharset: {
      std::int32_t charset = 0;
      archive >> charset;
      m_record.charset = static_cast<std::uint8_t>(charset);
      break;
    }
    case kStyleFontName: {
      std::wstring name;
      archive >> name;
      m_record.fontName = TruncatePersistFontName(name);
      break;
    }
    default:
      break;
  }
}

template <>
void TPersist<TextStyle>::Store(CTaggedArchive& archive) {
  archive.OpenBlock(kStyleFont);
  archive << GetPersistFontNum(m_record.fontName);
  archive.OpenBlock(kStyleSize);
  archive << m_record.size;
  archive.OpenBlock(kStyleFace);
  archive << m_record.face;
  if (m_record.charset != 0) {
    archive.OpenBlock(kStyleCharset);
    archive << static_cast<std::int32_t>(m_record.charset);
  }
  if (!m_record.fontName.empty()) {
    archive.OpenBlock(kStyleFontName);
    archive << m_record.fontName;
  }
}

}  // namespace Ovalith
