#pragma once

#include <functional>
#include <memory>

#include "mfc/CString.h"

namespace WT {

// The add-in's reference source as the document model asks it: the desktop application
// (WTServer) or the online library. The commands set the factory of the active source;
// without one, the desktop application serves while it is the active source.
class IServer {
 public:
  virtual ~IServer() = default;

  // Whether the source knows an output style of that name.
  virtual bool ValidateStyle(const CString& name) = 0;
  // The source's current output style.
  virtual CString GetCurrentStyle() = 0;

  using Factory = std::function<std::unique_ptr<IServer>()>;
  // A new instance of the active source; null when none can serve.
  static std::unique_ptr<IServer> CreateInstance();
  // Null restores the default.
  static void SetFactory(Factory factory);
};

}  // namespace WT
