#pragma once

#include "HVServices/IDatabase.h"
#include "Ovalith/CBasePtr.h"

namespace Refloom {

// What the core asks of a library document (a document whose class is the library
// window's). A document is a library document when it implements this.
class OZLibraryDocumentProtocol {
 public:
  virtual ~OZLibraryDocumentProtocol() = default;

  // Whether the window may close now. Nothing is told of the close yet: the caller asks
  // every library first and tells them with libraryDocumentWillClose only once all agreed.
  virtual bool canCloseLibraryDocument() = 0;
  // The close is certain: the library does what closing asks of it before its window goes.
  virtual void libraryDocumentWillClose() {}
  // The window's engine library; empty when the library is not open.
  virtual Ovalith::CBasePtr<HVServices::IDatabase> getDatabase() = 0;
};

}  // namespace Refloom
