/*
 * Declares an object tied at creation to one database and one record number, which no method
 * changes later. Comment ids given to its methods are therefore looked up within that record.
 */
#pragma once

#include <memory>

#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IRecordComments.h"
#include "engine/src/storage/CommentTable.h"

namespace ozcore {

class CDatabase;

// The comments of one record. A change is collected in a text sink and
// written when it is finished.
class CRecordComments : public Ovalith::CBaseObject<Refloom::IRecordComments> {
 public:
  static CRecordComments* Create(CDatabase* database, OZ::Store::RecNo recno);

  // Each out pointer may be null, and so may `text`, when only the dates or attributes are wanted.
  HVServices::HVResult GetComment(std::uint64_t id, HVServices::IFormatServiceCallback* text,
                                  std::uint64_t* created, std::uint64_t* modified,
                                  HVServices::IWideString** attribute1,
                                  HVServices::IWideString** attribute2) noexcept override;
  HVServices::HVResult BeginNewComment(std::uint64_t created, std::uint64_t modified,
                                       const wchar_t* attribute1, const wchar_t* attribute2,
                                       ICommentTextCallback** sink) noexcept override;
  // Takes only an unfinished sink that BeginNewComment of this same object gave out; `id` may be
  // null and reads 0 on failure.
  HVServices::HVResult FinishNewComment(ICommentTextCallback* sink,
                                        std::uint64_t* id) noexcept override;
  // Here the dates come as pointers, so that null can mean "not given", which the plain numbers of
  // BeginNewComment cannot express.
  HVServices::HVResult BeginChange(std::uint64_t id, const std::uint64_t* created,
                                   const std::uint64_t* modified, const wchar_t* attribute1,
                                   const wchar_t* attribute2,
                                   ICommentTextCallback** sink) noexcept override;
  HVServices::HVResult FinishChange(ICommentTextCallback* sink) noexcept override;
  HVServices::HVResult DeleteComment(std::uint64_t id) noexcept override;

 private:
  // Private, so that objects are made on the heap through Create.
  CRecordComments(CDatabase* database, OZ::Store::RecNo recno);

  Ovalith::CBasePtr<CDatabase> m_database;
  OZ::Store::RecNo m_recno;
};

}  // namespace ozcore
