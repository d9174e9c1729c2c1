#pragma once

#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IImageCollection.h"

namespace ozcore {

class CDatabase;

// The figures of one library (extension 102): captures image files into the
// data folder, paths of keys and deletion of images, never of a file outside
// the library's data folder.
class CImageCollection : public Ovalith::CBaseObject<Refloom::IImageCollection> {
 public:
  // A new object with a count of 0.
  static CImageCollection* Create(CDatabase& database);

  HVServices::HVResult CaptureImage(const wchar_t* path, HVServices::IWideString* key,
                                    bool commit) noexcept override;
  HVServices::HVResult DeleteImage(const wchar_t* key, bool anyOnScrap) noexcept override;
  HVServices::HVResult KeyToPath(const wchar_t* key,
                                 HVServices::IWideString* path) noexcept override;

 private:
  explicit CImageCollection(CDatabase& database);

  Ovalith::CBasePtr<CDatabase> m_database;
};

}  // namespace ozcore
