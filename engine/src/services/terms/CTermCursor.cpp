/*
 * Steps a cursor through a snapshot's forms, passing over those of other columns.
 */
#include "engine/src/services/terms/CTermCursor.h"

namespace ozcore {

std::int32_t CTermCursor::Move(std::int32_t direction) noexcept {
  if (direction == 0) return 0;
  const auto& forms = m_snapshot->forms();
  const int column = forms[m_position].column;
  std::size_t at = m_position;
  while (true) {
    // At either end the move fails and m_position stays unchanged.
    if (direction > 0 ? at + 1 >= forms.size() : at == 0) return 0;
    at = direction > 0 ? at + 1 : at - 1;
    if (forms[at].column == column) break;
  }
  m_position = at;
  return 1;
}

}  // namespace ozcore
