/*
 * Ties the text of one field to one term list: m_list is the source, m_snapshot its entries as
 * last read, and m_parser splits and completes text against that snapshot. Bind must come first,
 * since without a list there is nothing to complete from. Parse then sets the state that the calls
 * taking a term number read, so those numbers belong to the text parsed last.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IAutoCompleteParser.h"
#include "engine/src/services/terms/CTermList.h"
#include "engine/src/terms/CompletionParser.h"

namespace ozcore {

// Extension 128: completes the terms of one field against the term list it is
// bound to, and tells which of the field's terms the list lacks (red).
class CAutoCompleteParser : public Ovalith::CBaseObject<Refloom::IAutoCompleteParser> {
 public:
  HVServices::HVResult Reset() noexcept override;
  HVServices::HVResult Parse(const wchar_t* text, std::int32_t length, const std::uint8_t* current,
                             Refloom::AutoComplete::CompletionRecord* completion,
                             const std::uint8_t** colors) noexcept override;
  HVServices::HVResult Bind(Refloom::ITermList* list, std::int16_t field,
                            bool journalField) noexcept override;
  HVServices::HVResult GetTermList(Refloom::ITermList** list) noexcept override;
  HVServices::HVResult AcceptCompletion(std::int32_t* consumeReturn) noexcept override;
  HVServices::HVResult GetTermInfo(std::int32_t termNumber, HVServices::IWideString** text,
                                   std::int32_t* start, std::int32_t* trailingWhiteSpace,
                                   std::int32_t* found) noexcept override;
  HVServices::HVResult GetTermText(std::int32_t termNumber, HVServices::IWideString** text,
                                   std::int32_t trailingWhiteSpace,
                                   std::int32_t* found) noexcept override;
  HVServices::HVResult GetCursor(const wchar_t* text, Refloom::ITermCursor** cursor,
                                 std::int32_t* found) noexcept override;
  HVServices::HVResult GetCursorTerm(Refloom::ITermCursor* cursor, const wchar_t* prefix,
                                     HVServices::IWideString** term,
                                     std::int32_t* found) noexcept override;
  HVServices::HVResult RecordCompletion(std::int32_t termNumber, const wchar_t* completion,
                                        std::int32_t completed) noexcept override;
  HVServices::HVResult SelectionAtTermEnd(std::int32_t selectionStart, std::int32_t selectionEnd,
                                          bool caret, bool trailingWhiteSpace,
                                          std::int32_t* termNumber,
                                          std::int32_t* result) noexcept override;

 private:
  // Reads the list again when its library changed since the last read.
  HVServices::HVResult Refresh();

  // Null until Bind succeeds in taking a list; counted, so the list lives as long as it is bound.
  Ovalith::CBasePtr<CTermList> m_list;
  // Looked up among the list's linked fields to choose the column of a journal list.
  std::int16_t m_field = 0;
  // Makes Refresh split by whole lines, overriding the list's own splitting.
  bool m_journalField = false;
  // The library's generation at the last read, or -1 when that read must not be reused.
  std::int64_t m_generation = -1;
  // Shared with the cursors that GetCursor makes, so it is replaced and not altered.
  std::shared_ptr<const OZ::Terms::TermSnapshot> m_snapshot;
  OZ::Terms::CompletionParser m_parser;
  // Backs the pointer that Parse gives out, so changing it ends the use of that pointer.
  Refloom::AutoComplete::ColorRunsRecord m_colors;
};

}  // namespace ozcore
