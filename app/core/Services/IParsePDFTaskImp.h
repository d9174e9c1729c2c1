#pragma once

#include "Ovalith/CBaseObject.h"
#include "Refloom/IParsePDFTask.h"

namespace Refloom {

// The application's PDF-parsing task, made by the factory it registers as id
// 135: the text of each page of a file, read through the engine's own PDF-file
// extension. Every failure (no extension, a file that does not open, no text)
// is only ok = false; the result is always 0 and the strings stay untouched.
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
