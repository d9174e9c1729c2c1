/*
 * Lets an editor read and change one record of a batch, fetching stored fields from the table only
 * when they are asked for. Each fetched value goes both into the working record and into the
 * "before" copy, so the two differ only where the editor wrote. Reads, writes and the listing of
 * fields all pass through Load or LoadAll first. A failed read or an exception sets m_failed,
 * which stays set.
 */
#include "engine/src/services/library/CEditableRecord.h"

#include "engine/src/storage/RecordTable.h"
#include "foundation/Common/CStyledString.h"

namespace ozcore {

bool CEditableRecord::Load(HVServices::FieldID id) {
  // True here means nothing needs reading. The isStored test must come before slot(), which is
  // taken for stored fields only.
  if (!m_table || m_allLoaded || !OZ::Store::Fields::isStored(id)) return true;
  const auto slot = static_cast<std::size_t>(OZ::Store::Fields::slot(id));
  if (m_loaded.test(slot)) return true;
  OZ::Store::StyledText value;
  if (!m_table->readField(m_record.recno, id, value)) return false;
  // Marked only after a successful read, so a failed one is tried again at the next call.
  m_loaded.set(slot);
  m_before->setField(id, value);
  m_record.setField(id, std::move(value));
  return true;
}

bool CEditableRecord::LoadAll() {
  if (!m_table || m_allLoaded) return true;
  OZ::Store::RecordData whole;
  if (!m_table->read(m_record.recno, whole)) return false;
  // Fields already read keep what the editor made of them.
  for (auto& [id, value] : whole.fields) {
    // Without this skip, the stored value would overwrite an edit made earlier in the batch.
    if (m_loaded.test(static_cast<std::size_t>(OZ::Store::Fields::slot(id)))) continue;
    m_before->setField(id, value);
    m_record.setField(id, std::move(value));
  }
  m_allLoaded = true;
  return true;
}

HVServices::ReferenceTypeID CEditableRecord::GetReferenceType() noexcept {
  return m_record.refType;
}

void CEditableRecord::SetReferenceType(HVServices::ReferenceTypeID type) noexcept {
  m_record.refType = type;
}

// False means either an absent field or a failed read; Failed() tells them apart. The value is
// blank in the first case.
bool CEditableRecord::GetField(HVServices::FieldID id, CStyledString& value) noexcept {
  try {
    value = CStyledString();
    if (!Load(id)) {
      m_failed = true;
      return false;
    }
    const OZ::Store::StyledText* field = m_record.field(id);
    if (!field) return false;
    value.text = field->text();
    for (const OZ::Store::StyleRun& run : field->runs()) {
      CStyleRunElement e;
      e.length = static_cast<std::int32_t>(run.length);
      e.face = run.style;
      e.size = run.size;
      e.charSet = run.charset;
      e.SetFontName(run.font);
      value.runs.Add(e);
    }
    if (!value.StyleRunsAreValid()) value.ValidateStyleRuns();
    return true;
  } catch (...) {
    m_failed = true;
    return false;
  }
}

void CEditableRecord::SetField(HVServices::FieldID id, const CStyledString& value) noexcept {
  // Loading before writing also marks the slot, so a later GetField does not read the stored value
  // over the new one.
  try {
    // What it held before, so that the batch can tell what changed.
    if (!Load(id)) {
      m_failed = true;
      return;
    }
    std::vector<OZ::Store::StyleRun> runs;
    runs.reserve(static_cast<std::size_t>(value.runs.GetSize()));
    for (int i = 0; i < value.runs.GetSize(); ++i) {
      const CStyleRunElement& e = value.runs[i];
      OZ::Store::StyleRun run;
      // A negative length counts as zero; cast directly, -1 would become 4294967295.
      run.length = static_cast<std::uint32_t>(e.length < 0 ? 0 : e.length);
      run.font = std::wstring(e.FontName());
      run.style = e.face;
      run.size = e.size;
      run.charset = e.charSet;
      runs.push_back(std::move(run));
    }
    m_record.setField(id, OZ::Store::StyledText(value.text, std::move(runs)));
  } catch (...) {
    m_failed = true;
  }
}

std::int32_t CEditableRecord::GetFieldIds(HVServices::FieldID* ids,
                                          std::int32_t capacity) noexcept {
  try {
    if (!LoadAll()) {
      m_failed = true;
      return 0;
    }
  } catch (...) {
    m_failed = true;
    return 0;
  }
  std::int32_t n = 0;
  for (const auto& [id, text] : m_record.fields) {
    if (text.empty()) continue;
    // Counting goes on past the capacity: with three filled fields and room for two, two ids are
    // written and 3 is returned. Null ids just asks for the count.
    if (ids && n < capacity) ids[n] = id;
    ++n;
  }
  return n;
}

}  // namespace ozcore
