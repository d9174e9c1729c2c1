#pragma once

#include <cstdint>
#include <optional>

#include "HVServices/IRecordList.h"
#include "HVServices/Types.h"
#include "app/styles/Output/PrintStream.h"

// The records of a list as one XML document: a declaration, an "xml" root holding one
// "records" element and in it each record as the engine exports it, one per call of DoNext.
class COZVProgressiveXMLDS : public PrintStream::IDataSource {
 public:
  // The list is not referenced: the caller keeps it alive.
  explicit COZVProgressiveXMLDS(HVServices::IRecordList* list) : m_list(list) {}

  bool Begin(PrintStream::IStream& stream) override;
  bool DoNext(PrintStream::IStream& stream) override;

  // The engine's code when a record could not be read; the document then stops short and
  // must not be kept.
  std::optional<HVServices::HVResult> Failure() const { return m_failure; }

 private:
  HVServices::IRecordList* m_list;
  std::int64_t m_count = 0;
  std::optional<HVServices::HVResult> m_failure;
};
