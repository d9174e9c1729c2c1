#pragma once

#include <cstdint>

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
  // The library's spelling document, which every field of its windows checks in: a word
  // ignored in one of them is ignored in all, and in no other library. 0: none.
  virtual std::int64_t spellCheckerDocumentTag() { return 0; }
};

}  // namespace Refloom
