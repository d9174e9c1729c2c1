/*
 * Reads and edits one record's comments through the comment list that the constructor gets from
 * the engine's database extension. Adding and changing follow the same protocol: begin, which
 * hands out a text sink, send the text into it, then finish. A failing step returns its code at
 * once and the later steps are not run.
 */
#include "app/core/Records/OZRecordCommentsHelper.h"

#include <algorithm>

#include "HVServices/IWideString.h"
#include "HVServices/ResultCodes.h"
#include "Refloom/IDatabaseExtension.h"
#include "app/core/Records/CGetCommentStringCallback.h"
#include "app/core/Records/CLoadStyledString.h"
#include "app/core/Services/EngineServices.h"

using Ovalith::CBasePtr;

// Does not report failure: with a null argument, no extension or no list given out, m_comments
// stays null, which HasComments shows and the other operations answer with an error.
OZRecordCommentsHelper::OZRecordCommentsHelper(HVServices::IDatabase* database,
                                               const char* recordId) {
  if (!database || !recordId) return;
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!extension) return;
  (void)extension->GetRecordComments(database, recordId, m_comments.Out());  // not examined
}

std::int16_t OZRecordCommentsHelper::SendCommentText(
    const CStyledString& text, Refloom::IRecordComments::ICommentTextCallback* sink) {
  if (!sink) return HVServices::kErrNullParameter;
  // A comment whose runs do not cover its text keeps that text, as plain text.
  return CLoadStyledString::SendPieces(text, [sink](const wchar_t* piece, const auto& attributes) {
    return sink->AddText(piece, attributes);
  });
}

std::int16_t OZRecordCommentsHelper::GetComment(std::uint64_t id, OZRecordComment& comment) {
  if (!m_comments) {
    comment.Clear();
    return HVServices::kErrGeneric;
  }
  // The callback gets this string's address to write to. It is declared first so that it outlives
  // the callback pointer.
  CStyledString text;
  CBasePtr<CGetCommentStringCallback> callback(CGetCommentStringCallback::CreateInstance(&text));
  std::uint64_t created = 0, modified = 0;
  CBasePtr<HVServices::IWideString> attribute1, attribute2;
  const std::int16_t rc = m_comments->GetComment(id, callback.get(), &created, &modified,
                                                 attribute1.Out(), attribute2.Out());
  // Cleared on failure, so the caller does not go on with the details of a comment read earlier.
  if (rc != 0) {
    comment.Clear();
    return rc;
  }
  comment.Set(id, created, modified, attribute1 ? attribute1->c_str() : nullptr,
              attribute2 ? attribute2->c_str() : nullptr, text);
  return 0;
}

std::int16_t OZRecordCommentsHelper::AddComment(const OZRecordComment& comment,
                                                std::uint64_t& newId) {
  // Stays 0 unless the finish succeeds, so a caller never gets an id for a comment that was only
  // begun.
  newId = 0;
  if (!m_comments) return HVServices::kErrGeneric;
  CBasePtr<Refloom::IRecordComments::ICommentTextCallback> sink;
  std::int16_t rc =
      m_comments->BeginNewComment(comment.created, comment.modified, comment.attribute1.c_str(),
                                  comment.attribute2.c_str(), sink.Out());
  if (rc != 0) return rc;
  rc = SendCommentText(comment.text, sink.get());
  if (rc != 0) return rc;
  std::uint64_t id = 0;
  rc = m_comments->FinishNewComment(sink.get(), &id);
  if (rc != 0) return rc;
  newId = id;
  return 0;
}

std::int16_t OZRecordCommentsHelper::UpdateComment(std::uint64_t id, const std::uint64_t* created,
                                                   const std::uint64_t* modified,
                                                   const wchar_t* attribute1,
                                                   const wchar_t* attribute2,
                                                   const CStyledString* text) {
  // A null part means unchanged, so a call with only nulls has nothing to change.
  if (!created && !modified && !attribute1 && !attribute2 && !text) return HVServices::kErrGeneric;
  if (!m_comments) return HVServices::kErrGeneric;
  CBasePtr<Refloom::IRecordComments::ICommentTextCallback> sink;
  std::int16_t rc =
      m_comments->BeginChange(id, created, modified, attribute1, attribute2, sink.Out());
  if (rc != 0) return rc;
  // A null text skips this step, while an empty one is still sent; that is how a caller tells
  // "leave it" from "make it empty".
  if (text) {
    rc = SendCommentText(*text, sink.get());
    if (rc != 0) return rc;
  }
  // Needed even when no text was sent, since the change was already begun.
  return m_comments->FinishChange(sink.get());
}

std::int16_t OZRecordCommentsHelper::DeleteComment(std::uint64_t id) {
  if (!m_comments) return HVServices::kErrGeneric;
  return m_comments->DeleteComment(id);
}
