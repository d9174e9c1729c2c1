#pragma once

#include <cstdint>
#include <utility>

#include "HVServices/IDatabase.h"
#include "HVServices/IProgress.h"
#include "HVServices/IRecordList.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IRecordEditor.h"
#include "app/core/Services/EngineServices.h"
#include "foundation/Common/CaughtFailure.h"

namespace library_edits {

// A record editor that asks fn(record) whether it changed the record; an exception
// cancels the whole edit.
template <class Fn>
class Editor : public Ovalith::CBaseObject<Refloom::IRecordEditor> {
 public:
  explicit Editor(Fn fn) : m_fn(std::move(fn)) {}
  std::int32_t EditRecord(std::int64_t, Refloom::IEditableRecord* record) noexcept override {
    try {
      return m_fn(*record) ? kWrite : kLeave;
    } catch (...) {
      Common::LogCaught();
      return kCancel;
    }
  }

 private:
  Fn m_fn;
};

// Runs fn over the records of list as one edit of the database extension.
template <class Fn>
HVServices::HVResult editRecords(HVServices::IDatabase* db, HVServices::IRecordList* list,
                                 HVServices::IProgress* progress, Fn fn) {
  Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
  if (!ext) return HVServices::kErrGeneric;
  Ovalith::CBasePtr<Refloom::IRecordEditor> editor(new Editor<Fn>(std::move(fn)));
  std::int64_t written = 0;
  return ext->EditRecords(db, list, editor.get(), progress, &written);
}

}  // namespace library_edits
