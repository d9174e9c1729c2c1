#pragma once

#include "Ovalith/CBaseObject.h"
#include "Refloom/IParsePDFTask.h"

namespace Refloom {

// The application's PDF-parsing task, made by the factory it registers as id
// 135. Until the PDF subsystem reads files, a task reads nothing: ok is false
// and no strings come back.
class IParsePDFTaskImp : public Ovalith::CBaseObject<IParsePDFTask> {
 public:
  // A new task with a count of 0; null when memory runs out.
  static IParsePDFTask* CreateInstance() noexcept;
  // The factory form registered with the engine.
  static Ovalith::IBase* CreateObject() noexcept { return CreateInstance(); }

  HVServices::HVResult raw_ParsePDF(const wchar_t* path, HVServices::IStringList** strings,
                                    HVServices::IProgress* progress, bool* ok) noexcept override;

 private:
  IParsePDFTaskImp() = default;
};

}  // namespace Refloom
