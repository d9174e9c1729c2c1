#pragma once

#include "HVServices/Types.h"

namespace HVServices {
class IDatabase;
class IRecordAttachments;
class IUIDatabase;
}  // namespace HVServices
namespace Refloom {
class IImageCollection;
class IPdfCollection;
}  // namespace Refloom

namespace ozcore {

class CDatabase;
class CRequest;

// The library calls that reach a record's files, its window and the groups
// extension; the library object and the database extension forward here.
class AttachmentCalls {
 public:
  // IDatabase slot 34: the attachments and figure of a record key.
  static HVServices::HVResult RecordAttachments(
      CDatabase& database, const char* key, HVServices::IRecordAttachments** attachments) noexcept;
  // IDatabase slot 19.
  static HVServices::HVResult UIDatabase(CDatabase& database,
                                         HVServices::IUIDatabase** uiDatabase) noexcept;
  // Extension 102: the file-attachment and figure collections of a library.
  static HVServices::HVResult PdfCollection(HVServices::IDatabase* database,
                                            Refloom::IPdfCollection** files) noexcept;
  static HVServices::HVResult ImageCollection(HVServices::IDatabase* database,
                                              Refloom::IImageCollection** figures) noexcept;
};

// Enters the groups extension (117) into a new request.
void InstallAttachmentServices(CRequest& request);

}  // namespace ozcore
