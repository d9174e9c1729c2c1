#pragma once

#include "HVServices/IDatabase.h"
#include "Ovalith/CBasePtr.h"

namespace Refloom {

// What the core asks of a library document (a document whose class is the library
// window's). A document is a library document when it implements this.
class OZLibraryDocumentProtocol {
 public:
  virtual ~OZLibraryDocumentProtocol() = default;

  // Whether the window may close now; a library that agrees has done what closing asks
  // of it before answering.
  virtual bool canCloseLibraryDocument() = 0;
  // The window's engine library; empty when the library is not open.
  virtual Ovalith::CBasePtr<HVServices::IDatabase> getDatabase() = 0;
};

}  // namespace Refloom
