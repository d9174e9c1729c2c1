#pragma once

#include <cstdint>

#include "HVServices/IFormatServiceCallback.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IWideString;
}

namespace Refloom {

// The comments of one record: each has an id, two times (seconds), two
// attribute texts and a styled text.
class IRecordComments : public Ovalith::IBase {
 public:
  // Takes the text of a new or changed comment, piece by piece.
  class ICommentTextCallback : public Ovalith::IBase {
   public:
    [[nodiscard]] virtual HVServices::HVResult AddText(
        const wchar_t* text,
        const HVServices::IFormatServiceCallback::TextAttributes& attributes) noexcept = 0;
  };

  // The text arrives through the callback's OnFormatText.
  [[nodiscard]] virtual HVServices::HVResult GetComment(
      std::uint64_t id, HVServices::IFormatServiceCallback* text, std::uint64_t* created,
      std::uint64_t* modified, HVServices::IWideString** attribute1,
      HVServices::IWideString** attribute2) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult BeginNewComment(
      std::uint64_t created, std::uint64_t modified, const wchar_t* attribute1,
      const wchar_t* attribute2, ICommentTextCallback** sink) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult FinishNewComment(ICommentTextCallback* sink,
                                                              std::uint64_t* id) noexcept = 0;
  // A null part stays as it is; the text changes only when the sink receives text.
  [[nodiscard]] virtual HVServices::HVResult BeginChange(std::uint64_t id,
                                                         const std::uint64_t* created,
                                                         const std::uint64_t* modified,
                                                         const wchar_t* attribute1,
                                                         const wchar_t* attribute2,
                                                         ICommentTextCallback** sink) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult FinishChange(ICommentTextCallback* sink) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult DeleteComment(std::uint64_t id) noexcept = 0;
};

}  // namespace Refloom
