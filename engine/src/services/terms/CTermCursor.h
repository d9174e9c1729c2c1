#pragma once

#include <cstddef>
#include <memory>

#include "Ovalith/CBaseObject.h"
#include "Refloom/IAutoCompleteParser.h"
#include "engine/src/terms/CompletionParser.h"

namespace ozcore {

// A position among the forms of one column of a term list, as the list stood
// when the cursor was made.
class CTermCursor : public Ovalith::CBaseObject<Refloom::ITermCursor> {
 public:
  CTermCursor(std::shared_ptr<const OZ::Terms::TermSnapshot> snapshot, std::size_t position)
      : m_snapshot(std::move(snapshot)), m_position(position) {}

  std::int32_t Move(std::int32_t direction) noexcept override;
  const OZ::Terms::TermSnapshot::Form& Current() const { return m_snapshot->forms()[m_position]; }

 private:
  std::shared_ptr<const OZ::Terms::TermSnapshot> m_snapshot;
  std::size_t m_position;
};

}  // namespace ozcore
