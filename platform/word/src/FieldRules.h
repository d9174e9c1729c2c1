#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pf/word/Constants.h"
#include "platform/word/src/DocState.h"

namespace pf::word::detail {

// The keyword of a field type ("ADDIN") and the type of a code (by its first word).
std::u16string keywordOf(FieldType type);
FieldType fieldTypeOfCode(const std::u16string& code);
// The code's characters (nested fields as their results).
std::u16string fieldCode(const Story& s, const FieldRec& f);
// fieldTypeOfCode(fieldCode(s, f)), reading only as much of the code as shows its keyword:
// a citation's code runs to thousands of characters.
FieldType fieldTypeOf(const Story& s, const FieldRec& f);
// Begin, code, separator, result, end.
std::vector<Atom> fieldAtoms(const std::u16string& code, const std::u16string& result,
                             const RunPtr& run);
// The arguments of a code after its keyword: quoted strings unquoted; switches kept with
// their backslash.
std::vector<std::u16string> fieldArguments(const std::u16string& code);

// Recomputes a field's result (docs/word-model.md); nothing for locked fields and for
// types whose result the model keeps.
void updateField(DocState& d, Story& s, std::int32_t begin);

// Removes the notes whose references went.
void removeNotes(DocState& d, const Story& from, const std::vector<std::pair<StoryType, int>>& ids);
// The 1-based section of a main-text position.
int sectionIndexAt(DocState& d, std::int32_t pos);

}  // namespace pf::word::detail
