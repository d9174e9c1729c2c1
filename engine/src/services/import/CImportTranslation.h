#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Refloom/IImportTranslation.h"
#include "engine/src/import/ImportBatch.h"
#include "engine/src/services/core/CEngineObject.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {
class RefTypeTable;
}

namespace ozcore {

class CFilterService;
class CReferenceTypeService;

// Service 6: reads the text of a file to import, of every kind the importer knows,
// into records; the importer writes them on.
class CImportTranslation : public CEngineObject<Refloom::IImportTranslation> {
 public:
  CImportTranslation(CFilterService& filters, CReferenceTypeService& types)
      : m_filters(filters), m_types(types) {}

  HVServices::HVResult TranslateText(const wchar_t* filterPath, std::int32_t codePage,
                                     HVServices::IDatabase* database, const char* text,
                                     HVServices::IString** recordsXml) noexcept override;
  HVServices::HVResult GetTranslation(std::int32_t index,
                                      HVServices::IWideString** name) noexcept override;

  // For the importer: the records of a file's bytes. Type 8 is told by the content;
  // 9 reads through the filter or connection file at filterPath.
  OZ::Store::Status Read(std::int32_t type, std::string_view bytes, std::wstring_view translation,
                         const std::filesystem::path& filterPath, OZ::Import::ImportBatch& out,
                         const OZ::Import::ReadProgress& progress);
  // The records of a batch as record XML, each with its type's name.
  std::string ToXml(const OZ::Import::ImportBatch& batch);
  // The same text in memory that was not cleared before it was written, ended by
  // a zero byte: a large import's text is hundreds of megabytes.
  struct XmlText {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
  };
  XmlText ToXmlText(const OZ::Import::ImportBatch& batch);
  // The same, naming types from `types`: for a text made after the service may be gone.
  static XmlText ToXmlText(const OZ::Import::ImportBatch& batch,
                           const OZ::Store::RefTypeTable& types);
  std::shared_ptr<const OZ::Store::RefTypeTable> Types();

 private:
  // The text in parts written on several threads, in order.
  static std::vector<std::string> XmlParts(const OZ::Import::ImportBatch& batch,
                                           const OZ::Store::RefTypeTable& types);

  CFilterService& m_filters;
  CReferenceTypeService& m_types;
};

}  // namespace ozcore
