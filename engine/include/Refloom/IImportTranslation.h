#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IDatabase;
class IString;
class IWideString;
}  // namespace HVServices

namespace Refloom {

// Service 6: reads text to import into record XML ("<xml><records>…").
class IImportTranslation : public Ovalith::IBase {
 public:
  // Raw text (in the code page given: 65001 UTF-8, 1252, 28591, 10000, 1200) read
  // through the filter or connection file at filterPath, for the library given.
  [[nodiscard]] virtual HVServices::HVResult TranslateText(
      const wchar_t* filterPath, std::int32_t codePage, HVServices::IDatabase* database,
      const char* text, HVServices::IString** recordsXml) noexcept = 0;
  // The text translations an import offers, by index from 0 ("No Translation" first);
  // kErrMemory past the last.
  [[nodiscard]] virtual HVServices::HVResult GetTranslation(
      std::int32_t index, HVServices::IWideString** name) noexcept = 0;
};

}  // namespace Refloom
