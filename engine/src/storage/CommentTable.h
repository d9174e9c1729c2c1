#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/Status.h"
#include "engine/src/storage/StyledText.h"

namespace OZ::Store {

class Library;

// One comment on a record.
struct Comment {
  std::int64_t id = 0;
  std::uint64_t created = 0;   // seconds
  std::uint64_t modified = 0;  // seconds
  std::wstring attr1;          // kept as given
  std::wstring attr2;
  StyledText text;
};

// The comments of a library's records. Each comment belongs to one record;
// asking for it under another record answers kErrNoProperty.
class CommentTable {
 public:
  explicit CommentTable(Library& library) : lib_(library) {}

  Status get(RecNo recno, std::int64_t id, Comment& out);
  Status list(RecNo recno, std::vector<std::int64_t>& ids);
  // Adds the comment (its id is ignored) and sets comment.id.
  Status add(RecNo recno, Comment& comment);
  // Changes the parts given; the others stay.
  Status update(RecNo recno, std::int64_t id, const std::optional<std::uint64_t>& created,
                const std::optional<std::uint64_t>& modified,
                const std::optional<std::wstring>& attr1, const std::optional<std::wstring>& attr2,
                const std::optional<StyledText>& text);
  Status remove(RecNo recno, std::int64_t id);

 private:
  Status noComment(RecNo recno, std::int64_t id) const;
  Status requireRecord(RecNo recno);

  Library& lib_;
};

}  // namespace OZ::Store
