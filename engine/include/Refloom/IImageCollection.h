#pragma once

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IWideString;
}

namespace Refloom {

// The figures of a library (extension 102). A key is the text of a record's
// figure field: the figure's path inside the library's data folder. Its
// methods come with the subsystem that calls them.
class IImageCollection : public Ovalith::IBase {
 public:
  // Captures an image file into the store: a copy of it in a folder of its own
  // inside the data folder, named after the file; `key` receives its key. The
  // caller's commit flag is not the store's business.
  [[nodiscard]] virtual HVServices::HVResult CaptureImage(const wchar_t* path,
                                                          HVServices::IWideString* key,
                                                          bool commit) noexcept = 0;
  // Deletes the image of a key; nothing while records are on the scrap. Only
  // files inside the library's data folder are ever deleted.
  [[nodiscard]] virtual HVServices::HVResult DeleteImage(const wchar_t* key,
                                                         bool anyOnScrap) noexcept = 0;
  // The full path of the image file of a key, into the string object.
  [[nodiscard]] virtual HVServices::HVResult KeyToPath(const wchar_t* key,
                                                       HVServices::IWideString* path) noexcept = 0;
};

}  // namespace Refloom
