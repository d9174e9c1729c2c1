#pragma once

#include <cstdint>

#include "HVServices/ResultCodes.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

class IWideString;

// The file attachments and the figure of one record.
class IRecordAttachments : public Ovalith::IBase {
 public:
  // Options of renaming attached files: kind 5 renames by the pattern.
  struct RenameOptions {
    std::int32_t kind = 0;
    const wchar_t* pattern = nullptr;
  };

  // One attachment or figure entry of a record.
  class IAttachment : public Ovalith::IBase {};

  // The file behind an entry.
  class IFileObject : public Ovalith::IBase {
   public:
    [[nodiscard]] virtual HVResult Reserved4() noexcept { return kErrNotImplemented; }
    [[nodiscard]] virtual HVResult Reserved5() noexcept { return kErrNotImplemented; }
    // Kind 0: the full path of the file.
    [[nodiscard]] virtual HVResult GetPath(std::int32_t kind, IWideString** path) noexcept = 0;
  };

  // A record's figure.
  class IRecordFigure : public Ovalith::IBase {
   public:
    [[nodiscard]] virtual HVResult Reserved4() noexcept { return kErrNotImplemented; }
    [[nodiscard]] virtual HVResult Reserved5() noexcept { return kErrNotImplemented; }
    [[nodiscard]] virtual HVResult Reserved6() noexcept { return kErrNotImplemented; }
    [[nodiscard]] virtual HVResult GetFileObject(IAttachment* entry,
                                                 IFileObject** file) noexcept = 0;
    // Fails when the record has no figure.
    [[nodiscard]] virtual HVResult GetFileEntry(IAttachment** entry) noexcept = 0;
  };

  // A cursor over a record's file attachments, placed on the first one.
  class IAttachmentsCursor : public Ovalith::IBase {
   public:
    // Moves to the next attachment; false when there is none.
    virtual bool Next() noexcept = 0;
    [[nodiscard]] virtual HVResult Reserved5() noexcept { return kErrNotImplemented; }
    [[nodiscard]] virtual HVResult Reserved6() noexcept { return kErrNotImplemented; }
    [[nodiscard]] virtual HVResult Reserved7() noexcept { return kErrNotImplemented; }
    [[nodiscard]] virtual HVResult Reserved8() noexcept { return kErrNotImplemented; }
    [[nodiscard]] virtual HVResult Reserved9() noexcept { return kErrNotImplemented; }
    [[nodiscard]] virtual HVResult Reserved10() noexcept { return kErrNotImplemented; }
    [[nodiscard]] virtual HVResult Reserved11() noexcept { return kErrNotImplemented; }
    [[nodiscard]] virtual HVResult Reserved12() noexcept { return kErrNotImplemented; }
    [[nodiscard]] virtual HVResult Reserved13() noexcept { return kErrNotImplemented; }
    [[nodiscard]] virtual HVResult GetFileObject(IAttachment* attachment,
                                                 IFileObject** file) noexcept = 0;
    // Fails when the cursor stands on no attachment (the record has none).
    [[nodiscard]] virtual HVResult GetAttachment(IAttachment** attachment) noexcept = 0;
  };

  [[nodiscard]] virtual HVResult Reserved4() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved5() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved6() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved7() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved8() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved9() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved10() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult GetAttachmentsCursor(IAttachmentsCursor** cursor) noexcept = 0;
  [[nodiscard]] virtual HVResult GetFigure(IRecordFigure** figure) noexcept = 0;
};

}  // namespace HVServices
