#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IWideString;
}

namespace Refloom {

class ITermList;

namespace AutoComplete {

// One run of a colour-runs record: from `startChar` to the next run's start
// (the last to the end of the text); red 65535 marks a term the list lacks.
struct ScrpSTElement {
  std::int32_t startChar = 0;
  std::int16_t height = 0;
  std::int16_t ascent = 0;
  std::int16_t font = 0;
  std::uint8_t face = 0;
  std::uint8_t filler = 0;
  std::int16_t size = 0;
  std::uint16_t red = 0;
  std::uint16_t green = 0;
  std::uint16_t blue = 0;
};
static_assert(sizeof(ScrpSTElement) == 20);

// A colour-runs record as bytes: a 16-bit signed count n, then n elements from
// offset 2 without padding. The count cannot pass 32,767: a record never holds
// more elements (a longer field's runs merge into the last), and a negative
// count is read as no record.
class ColorRunsRecord {
 public:
  static constexpr std::size_t kMaxElements = 32767;
  static constexpr std::size_t kHeaderSize = 2;

  ColorRunsRecord() : m_bytes(kHeaderSize, 0) {}
  const std::uint8_t* data() const { return m_bytes.data(); }
  std::size_t Count() const { return CountOf(m_bytes.data()); }
  // False when the record is full.
  bool Append(const ScrpSTElement& element) {
    const std::size_t n = Count();
    if (n >= kMaxElements) return false;
    const std::size_t at = m_bytes.size();
    m_bytes.resize(at + sizeof(ScrpSTElement));
    std::memcpy(m_bytes.data() + at, &element, sizeof element);
    const auto count = static_cast<std::int16_t>(n + 1);
    std::memcpy(m_bytes.data(), &count, sizeof count);
    return true;
  }
  void Clear() { m_bytes.assign(kHeaderSize, 0); }

  // Readers of a record that another side made.
  static std::size_t CountOf(const std::uint8_t* record) {
    if (!record) return 0;
    std::int16_t count = 0;
    std::memcpy(&count, record, sizeof count);
    return count < 0 ? 0 : static_cast<std::size_t>(count);
  }
  static ScrpSTElement ElementOf(const std::uint8_t* record, std::size_t index) {
    ScrpSTElement e;
    std::memcpy(&e, record + kHeaderSize + index * sizeof(ScrpSTElement), sizeof e);
    return e;
  }

 private:
  std::vector<std::uint8_t> m_bytes;
};

// Filled by a parse: the caret in (-1 when no completion may be offered), the
// number of the term to complete (-1 for none), the complete term and how much
// white space after the term belongs to it.
struct CompletionRecord {
  std::int32_t caret = -1;
  std::int32_t termNumber = -1;
  wchar_t term[256] = {};
  std::int32_t trailingWhiteSpace = 0;
};
static_assert(sizeof(wchar_t) != 4 || sizeof(CompletionRecord) == 1036);

}  // namespace AutoComplete

// A position among the terms of a list.
class ITermCursor : public Ovalith::IBase {
 public:
  // +1 or -1; non-zero when the cursor moved.
  virtual std::int32_t Move(std::int32_t direction) noexcept = 0;
};

// Extension 128: completion of one field's terms against a term list. Each
// lookup of the extension gives a new parser, which the request keeps until
// the next lookup: the caller takes its own reference.
class IAutoCompleteParser : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVServices::HVResult Reset() noexcept = 0;
  // Parses the text (line breaks as carriage returns) and fills the completion
  // record; `colors` gets a record of the colours to show when they differ from
  // `current`, else null. The record stays the parser's until its next parse.
  [[nodiscard]] virtual HVServices::HVResult Parse(const wchar_t* text, std::int32_t length,
                                                   const std::uint8_t* current,
                                                   AutoComplete::CompletionRecord* completion,
                                                   const std::uint8_t** colors) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Bind(ITermList* list, std::int16_t field,
                                                  bool journalField) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetTermList(ITermList** list) noexcept = 0;
  // `consumeReturn` is non-zero when a completion with new characters was pending.
  [[nodiscard]] virtual HVServices::HVResult AcceptCompletion(
      std::int32_t* consumeReturn) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetTermInfo(std::int32_t termNumber,
                                                         HVServices::IWideString** text,
                                                         std::int32_t* start,
                                                         std::int32_t* trailingWhiteSpace,
                                                         std::int32_t* found) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetTermText(std::int32_t termNumber,
                                                         HVServices::IWideString** text,
                                                         std::int32_t trailingWhiteSpace,
                                                         std::int32_t* found) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetCursor(const wchar_t* text, ITermCursor** cursor,
                                                       std::int32_t* found) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetCursorTerm(ITermCursor* cursor,
                                                           const wchar_t* prefix,
                                                           HVServices::IWideString** term,
                                                           std::int32_t* found) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult RecordCompletion(std::int32_t termNumber,
                                                              const wchar_t* completion,
                                                              std::int32_t completed) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult SelectionAtTermEnd(std::int32_t selectionStart,
                                                                std::int32_t selectionEnd,
                                                                bool caret, bool trailingWhiteSpace,
                                                                std::int32_t* termNumber,
                                                                std::int32_t* result) noexcept = 0;
};

}  // namespace Refloom
