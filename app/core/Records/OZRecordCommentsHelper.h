#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Ovalith/CBasePtr.h"
#include "Refloom/IRecordComments.h"
#include "app/core/Records/OZRecordComment.h"
#include "foundation/Common/CStyledString.h"

namespace HVServices {
class IDatabase;
}

// The comment list of one record: read, add, change and delete its comments.
// Every operation answers the engine's code (0 success); a helper without a
// comment list answers 23000.
class OZRecordCommentsHelper {
 public:
  OZRecordCommentsHelper(HVServices::IDatabase* database, const char* recordId);
  virtual ~OZRecordCommentsHelper() = default;

  bool HasComments() const { return static_cast<bool>(m_comments); }

  std::int16_t GetComment(std::uint64_t id, OZRecordComment& comment);
  std::int16_t AddComment(const OZRecordComment& comment, std::uint64_t& newId);
  // Changes the parts given (none: unchanged); 23000 without calling the
  // engine when every part is none.
  std::int16_t UpdateComment(std::uint64_t id, const std::uint64_t* created,
                             const std::uint64_t* modified, const wchar_t* attribute1,
                             const wchar_t* attribute2, const CStyledString* text);
  std::int16_t DeleteComment(std::uint64_t id);

  // Sends a styled text into a comment's text sink run by run; text that no
  // run covers goes as plain text. Answers 0 or the first failing code.
  static std::int16_t SendCommentText(const CStyledString& text,
                                      Refloom::IRecordComments::ICommentTextCallback* sink);

 private:
  Ovalith::CBasePtr<Refloom::IRecordComments> m_comments;
};
