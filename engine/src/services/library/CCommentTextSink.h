#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Ovalith/CBaseObject.h"
#include "Refloom/IRecordComments.h"
#include "engine/src/storage/CommentTable.h"

namespace ozcore {

class CRecordComments;

// Collects the text of a new or changed comment until the comment list
// finishes it; it remembers which list made it and for which comment.
class CCommentTextSink
    : public Ovalith::CBaseObject<Refloom::IRecordComments::ICommentTextCallback> {
 public:
  static CCommentTextSink* Create(const CRecordComments* owner);

  HVServices::HVResult AddText(
      const wchar_t* text,
      const HVServices::IFormatServiceCallback::TextAttributes& attributes) noexcept override;

  const CRecordComments* Owner() const { return m_owner; }
  bool ReceivedText() const { return m_receivedText; }
  bool Finished() const { return m_finished; }
  void MarkFinished() { m_finished = true; }

  // The comment as begun: its parts, and for a change the id and which parts were given.
  OZ::Store::Comment comment;
  std::optional<std::uint64_t> created, modified;
  std::optional<std::wstring> attribute1, attribute2;
  bool isChange = false;

 private:
  explicit CCommentTextSink(const CRecordComments* owner) : m_owner(owner) {}

  const CRecordComments* m_owner;
  bool m_receivedText = false;
  bool m_finished = false;
};

}  // namespace ozcore
