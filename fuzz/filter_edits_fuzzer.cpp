// Reads the input as the settings the filter and connection editors write, one after the
// other, into a new filter or connection (the first byte says which): each setting a byte
// naming its id, two bytes for its row (an index, a field id, or an index and a reference
// type), a byte for its length and its text as typed, which may be no UTF-8. What the editors
// rely on must hold after every write: the counts of templates and continuation rows are
// the rows' own, a count stored drops the rows past it, and the file written reads back to
// the same settings (the password aside: it is never written) and writes the same bytes.
// The filter then reads a tagged text, as the next import does.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

#include "engine/src/import/FilterDocument.h"
#include "engine/src/import/FilterFile.h"
#include "engine/src/import/FilterParamTable.h"
#include "engine/src/import/TaggedFilter.h"
#include "engine/src/import/TaggedReader.h"
#include "engine/src/storage/RefTypeTable.h"
#include "engine/src/storage/TextCodec.h"

namespace {

using namespace OZ::Import;
namespace P = FilterParam;

[[noreturn]] void FailEdits(const char* what) {
  std::fprintf(stderr, "filter edits: %s\n", what);
  std::abort();
}

// The ids the pages write, derived ones and ids no version names among them.
constexpr std::int32_t kEditedIds[] = {
    1,  2,  4,  5,  6,  8,  9,  10, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
    28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 50, 51, 52, 53,
    55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 67, 68, 70, 71, 72, 73, 76, 0,  47, 123};

constexpr std::wstring_view kEditedSample =
    L"TY  - JOUR\nAU  - Okafor, Chidi\nTI  - Tides\nPY  - 2019\nN1  - a note\nER  - \n\n"
    L"RS  - \nAU  - Brennan, Ailsa\nTI  - Salt marshes\n      and seas\nER  - \n";

// The modifier of a setting of that id from two bytes, as the pages address its rows.
std::int32_t ModifierOf(std::int32_t id, std::uint8_t a, std::uint8_t b) {
  const FilterParamInfo* info = FilterParamTable::byId(id);
  if (id == P::kTemplateCount) return a;  // a reference type
  if (!info) return (a << 8) | b;
  switch (info->modifier) {
    case ModifierKind::kNone:
      return b == 0xFF ? a : 0;  // now and then a modifier a single setting never has
    case ModifierKind::kIndex:
      return a;
    case ModifierKind::kField:
      return (a << 8) | b;
    case ModifierKind::kTypedIndex:
      return P::typedIndex(a & 0x7F, b);
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  FilterDocument doc(data[0] & 1 ? FilterDocument::Kind::kConnection
                                 : FilterDocument::Kind::kFilter);
  std::size_t at = 1;
  while (at + 4 <= size) {
    const std::int32_t id = kEditedIds[data[at] % std::size(kEditedIds)];
    const std::int32_t modifier = ModifierOf(id, data[at + 1], data[at + 2]);
    const std::size_t length = std::min<std::size_t>(data[at + 3], size - at - 4);
    const std::string_view typed(reinterpret_cast<const char*>(data) + at + 4, length);
    at += 4 + length;
    const std::wstring value = OZ::Store::TextCodec::toWide(typed);
    (void)doc.set(id, modifier, value);
    if (id == P::kTemplateCount) {
      // The count as typed: decimal after leading blanks, anything else 0.
      std::string digits;
      for (wchar_t c : value)
        if (!(c == L' ' && digits.empty())) digits.push_back(c < 0x80 ? char(c) : '?');
      std::int32_t count = 0;
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
      if (ec != std::errc() || end != digits.data() + digits.size()) count = 0;
      for (const FilterDocument::Template& row : doc.templates(modifier))
        if (row.index >= std::max(0, count)) FailEdits("a template past its count is left");
    }
  }
  // The counts are the rows' own.
  for (const std::int32_t type : doc.templateTypes()) {
    const auto rows = doc.templates(type);
    const std::wstring count = doc.get(P::kTemplateCount, type).value_or(L"");
    if (rows.empty() || count != std::to_wstring(rows.back().index + 1))
      FailEdits("a template count is not its last row's index and one");
  }

  const std::string written = FilterFile::write(doc);
  FilterDocument again;
  if (!FilterFile::parse(written, again).isOk()) FailEdits("what the editors wrote does not read");
  if (again.kind() != doc.kind()) FailEdits("a file read back changed its kind");
  std::map<ParamKey, std::wstring> expected = doc.values();
  std::erase_if(expected, [](const auto& entry) { return entry.first.id == P::kPassword; });
  const std::map<ParamKey, std::wstring>& read = again.values();
  for (const auto& [key, value] : read)
    if (key.id == P::kPassword) FailEdits("a password was written");
  if (read != expected) FailEdits("a file read back holds other settings than were written");
  if (FilterFile::write(again) != written) FailEdits("a file read back writes other bytes");
  if (written.size() > FilterFile::kMaxFileBytes) return 0;

  if (doc.kind() != FilterDocument::Kind::kFilter) return 0;
  const TaggedFilter filter(again, OZ::Store::RefTypeTable::defaults());
  if (!filter.hasTags()) return 0;
  ImportBatch batch;
  if (!TaggedReader(filter).read(std::wstring(kEditedSample), batch).isOk())
    FailEdits("an edited filter fails to read");
  return 0;
}
