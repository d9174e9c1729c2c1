/*
 * Reads, adds, changes and deletes the comments of one record, asking the database for its library
 * anew in each call. Adding and changing take two steps: a Begin call hands out a sink holding the
 * values given, the caller sends the text to it, and the matching Finish call writes the result to
 * the comment table. Nothing is stored before Finish, so an abandoned sink leaves the library as
 * it was. A sink is accepted only by the object that made it, only by the Finish of its own kind,
 * and only once.
 */
#include "engine/src/services/library/CRecordComments.h"

#include <cwchar>

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CCommentTextSink.h"
#include "engine/src/services/library/CDatabase.h"

#include "engine/src/services/library/CRecordComments.h"

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CCommentTextSink.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/storage/Library.h"

namespace ozcore {

using HVServices::HVResult;

namespace {

// Ids are unsigned in the interface but signed in the table. One above INT64_MAX would turn into
// some negative number if cast, so they all become -1: 42 stays 42, 9223372036854775808 gives -1.
std::int64_t toId(std::uint64_t id) {
  return id > static_cast<std::uint64_t>(INT64_MAX) ? -1 : static_cast<std::int64_t>(id);
}

// The sink of this list, or null for one made elsewhere.
CCommentTextSink* sinkOf(Refloom::IRecordComments::ICommentTextCallback* sink,
                         const CRecordComments* owner) {
  // The cast gives null for a null pointer as well as for another class, so callers need no null
  // test of their own. Owners are compared by address: a sink from a second object on the same
  // record is refused too.
  auto* mine = dynamic_cast<CCommentTextSink*>(sink);
  return mine && mine->Owner() == owner ? mine : nullptr;
}

}  // namespace

CRecordComments* CRecordComments::Create(CDatabase* database, OZ::Store::RecNo recno) {
  return new CRecordComments(database, recno);
}

CRecordComments::CRecordComments(CDatabase* database, OZ::Store::RecNo recno)
    : m_database(database), m_recno(recno) {}

HVResult CRecordComments::GetComment(std::uint64_t id, HVServices::IFormatServiceCallback* text,
                                     std::uint64_t* created, std::uint64_t* modified,
                                     HVServices::IWideString** attribute1,
                                     HVServices::IWideString** attribute2) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    // Cleared before anything can fail, so an error leaves no stale string pointer. The two dates
    // are not cleared and keep the caller's values on failure.
    if (attribute1) *attribute1 = nullptr;
    if (attribute2) *attribute2 = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    OZ::Store::Comment c;
    if (HVResult rc = CEngineCall::Result(lib->comments().get(m_recno, toId(id), c))) return rc;
    if (created) *created = c.created;
    if (modified) *modified = c.modified;
    if (attribute1)
      if (HVResult rc = CEngineCall::SetWideString(attribute1, c.attr1)) return rc;
    if (attribute2)
      if (HVResult rc = CEngineCall::SetWideString(attribute2, c.attr2)) return rc;
    // The text callback is optional: without one the call ends here, having given just the dates
    // and attributes.
    if (!text) return HVServices::kNoError;
    if (HVResult rc = text->OnBeginRecord()) return rc;
    // A run stores its length but not its start, so the start is summed up: runs of 5 and 3
    // characters are cut at 0 and at 5.
    std::size_t pos = 0;
    for (const auto& run : c.text.runs()) {
      const std::wstring piece = c.text.text().substr(pos, run.length);
      pos += run.length;
      HVServices::IFormatServiceCallback::TextAttributes a;
      // At most 63 characters are copied, which leaves index 63 for the terminator that wmemcpy
      // does not add. A 70-character name is cut to 63; a name of 5 gets its terminator at index
      // 5.
      const std::size_t n = std::min<std::size_t>(run.font.size(), 63);
      std::wmemcpy(a.fontName, run.font.data(), n);
      a.fontName[n] = L'\0';
      a.style = run.style;
      a.size = run.size;
      a.charset = run.charset;
      // Both the text and the attributes are locals of this pass, so a callback that wants to keep
      // them must copy them. An error from it ends the call without OnEndRecord.
      if (HVResult rc = text->OnFormatText(piece.c_str(), a)) return rc;
    }
    return text->OnEndRecord();
  });
}

HVResult CRecordComments::BeginNewComment(std::uint64_t created, std::uint64_t modified,
                                          const wchar_t* attribute1, const wchar_t* attribute2,
                                          ICommentTextCallback** sink) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!sink) return CEngineCall::Fail(HVServices::kErrNullParameter, "No sink out.");
    *sink = nullptr;
    OZ::Store::Library* lib = nullptr;
    // The library is not used here. Asking for it lets a database that cannot give one refuse now,
    // before the caller has sent any text.
    if (HVResult rc = m_database->Store(lib)) return rc;
    CCommentTextSink* made = CCommentTextSink::Create(this);
    made->comment.created = created;
    made->comment.modified = modified;
    // A null attribute is stored as an empty one, since a wide string cannot be built from a null
    // pointer.
    made->comment.attr1 = attribute1 ? attribute1 : L"";
    made->comment.attr2 = attribute2 ? attribute2 : L"";
    made->AddRef();
    *sink = made;
    return HVServices::kNoError;
  });
}

HVResult CRecordComments::FinishNewComment(ICommentTextCallback* sink, std::uint64_t* id) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (id) *id = 0;
    CCommentTextSink* mine = sinkOf(sink, this);
    if (!mine || mine->isChange || mine->Finished())
      return CEngineCall::Fail(HVServices::kErrNullParameter, "Not a new comment of this record.");
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    // Marked before the write, so a failed add uses up the sink as well and the caller must begin
    // again. A failure to get the library comes earlier and leaves the sink open for another try.
    mine->MarkFinished();
    OZ::Store::Comment c = mine->comment;
    if (HVResult rc = CEngineCall::Result(lib->comments().add(m_recno, c))) return rc;
    // The id is read from the local copy that was passed to add; the sink's own comment is not
    // touched.
    if (id) *id = static_cast<std::uint64_t>(c.id);
    return HVServices::kNoError;
  });
}

HVResult CRecordComments::BeginChange(std::uint64_t id, const std::uint64_t* created,
                                      const std::uint64_t* modified, const wchar_t* attribute1,
                                      const wchar_t* attribute2,
                                      ICommentTextCallback** sink) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!sink) return CEngineCall::Fail(HVServices::kErrNullParameter, "No sink out.");
    *sink = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    OZ::Store::Comment existing;
    // Read to make sure the comment exists before a sink is handed out; only its id is carried
    // over.
    if (HVResult rc = CEngineCall::Result(lib->comments().get(m_recno, toId(id), existing)))
      return rc;
    CCommentTextSink* made = CCommentTextSink::Create(this);
    made->isChange = true;
    made->comment.id = existing.id;
    // A null argument leaves its value unset in the sink, and it reaches the update unset. An
    // empty string is different: it is set, to empty.
    if (created) made->created = *created;
    if (modified) made->modified = *modified;
    if (attribute1) made->attribute1 = std::wstring(attribute1);
    if (attribute2) made->attribute2 = std::wstring(attribute2);
    made->AddRef();
    *sink = made;
    return HVServices::kNoError;
  });
}

HVResult CRecordComments::FinishChange(ICommentTextCallback* sink) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    CCommentTextSink* mine = sinkOf(sink, this);
    if (!mine || !mine->isChange || mine->Finished())
      return CEngineCall::Fail(HVServices::kErrNullParameter,
                               "Not a change of this record's comments.");
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    mine->MarkFinished();
    // Text is passed on only if the sink received some. Otherwise the update gets no value at all,
    // which keeps a change of dates or attributes apart from one that sets an empty text.
    std::optional<OZ::Store::StyledText> text;
    if (mine->ReceivedText()) text = mine->comment.text;
    return CEngineCall::Result(lib->comments().update(m_recno, mine->comment.id, mine->created,
                                                      mine->modified, mine->attribute1,
                                                      mine->attribute2, text));
  });
}

HVResult CRecordComments::DeleteComment(std::uint64_t id) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    return CEngineCall::Result(lib->comments().remove(m_recno, toId(id)));
  });
}

}  // namespace ozcore
