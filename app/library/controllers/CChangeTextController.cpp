/*
 * Finds a text in one field or across the fields of the shown references and replaces it, or turns
 * one reference type into another. AcceptMessage unpacks the request and _do_change_text carries
 * it out in two passes. The first notes the positions of the hits, which become a list of found
 * references; the second edits that list once the user has agreed. Matches and ReplaceIn share
 * findMatch, so both passes agree on what a match is. Replacing copies styled runs, so the text
 * around a match keeps its look.
 */
#include "app/library/controllers/CChangeTextController.h"

#include <cwctype>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBaseObject.h"
#include "Refloom/IRecordEditor.h"
#include "app/core/Controllers/DialogIds.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/library/controllers/RecordEdits.h"
#include "foundation/Common/CaughtFailure.h"

using Controller::ParameterVector;

namespace {

bool isWordChar(wchar_t c) {
  return std::iswalnum(static_cast<wint_t>(c)) != 0;
}

// Case is folded one character at a time, so a match is exactly as long as the find text;
// ReplaceIn relies on that when it cuts the match out.
bool sameChar(wchar_t a, wchar_t b, bool matchCase) {
  if (matchCase) return a == b;
  return std::towlower(static_cast<wint_t>(a)) == std::towlower(static_cast<wint_t>(b));
}

// Where the find text occurs from `from` on; npos for none.
std::size_t findMatch(const std::wstring& text, const std::wstring& find, std::size_t from,
                      bool matchCase, bool matchWords) {
  // An empty text would match at every position, the end included, and the loop in ReplaceIn would
  // never finish.
  if (find.empty()) return std::wstring::npos;
  // Written as a sum because the sizes are unsigned: text.size() - find.size() would wrap round
  // when the find text is the longer one.
  for (std::size_t i = from; i + find.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < find.size() && sameChar(text[i + k], find[k], matchCase))
      ++k;
    if (k < find.size()) continue;
    // A letter or digit on either side rules the match out. Looking for "cat" in "concat cat"
    // passes over position 3, which follows an "n", and returns 7.
    if (matchWords && ((i > 0 && isWordChar(text[i - 1])) ||
                       (i + find.size() < text.size() && isWordChar(text[i + find.size()]))))
      continue;
    return i;
  }
  return std::wstring::npos;
}

// Also true for an empty text. Unpack uses it to turn whole words off: in "a b" the space stands
// between two letters, so the whole-word test would refuse it.
bool onlySpaces(const std::wstring& s) {
  return s.find_first_not_of(L' ') == std::wstring::npos;
}

// The replacement in the capitals of the text it replaces.
CStyledString withCaps(const CStyledString& replacement, const std::wstring& found) {
  CStyledString out = replacement;
  bool anyLetter = false, allUpper = true;
  for (wchar_t c : found)
    if (std::iswalpha(static_cast<wint_t>(c))) {
      anyLetter = true;
      if (!std::iswupper(static_cast<wint_t>(c))) allUpper = false;
    }
  // With no letters in the found text, such as "12", there are no capitals to follow and the
  // replacement stays as typed.
  if (!anyLetter) return out;
  // A single capital can't tell all capitals from an initial one, so it raises the first letter
  // only. "NASA" replaced by "esa" gives "ESA", "Cat" by "dog" gives "Dog", and "A" by "the" gives
  // "The".
  if (allUpper && found.size() > 1) {
    // Characters are changed in place, one for one, so the run lengths still fit the text.
    for (wchar_t& c : out.text)
      c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  } else if (std::iswupper(static_cast<wint_t>(found[0])) && !out.text.empty()) {
    out.text[0] = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(out.text[0])));
  }
  return out;
}

using library_edits::editRecords;

// The fields a request looks in: one, or every field with text but the
// attachments and the figure.
std::vector<HVServices::FieldID> fieldsOf(const ChangeTextRequest& request,
                                          Refloom::IEditableRecord& record) {
  if (request.field != 0) return {request.field};
  // The first call, without a buffer, gives the number of ids; the second fills a vector of that
  // size.
  std::vector<HVServices::FieldID> ids(static_cast<std::size_t>(record.GetFieldIds(nullptr, 0)));
  record.GetFieldIds(ids.data(), static_cast<std::int32_t>(ids.size()));
  std::erase_if(ids, [](HVServices::FieldID id) {
    return id == HVServices::Fields::kFileAttachments || id == HVServices::Fields::kFigure;
  });
  return ids;
}

}  // namespace

std::optional<ChangeTextRequest> ChangeTextRequest::Unpack(const ParameterVector& p) {
  ChangeTextRequest r;
  if (p.size() >= 7)
    r.replacement.reset(reinterpret_cast<CStyledString*>(static_cast<std::intptr_t>(p[6])));
  if (p.size() != 10 || !r.replacement) return std::nullopt;
  // The name and the find text still belong to the sender and are copied below, while the
  // replacement is taken over. A null name becomes an empty one, but a null find text refuses the
  // request.
  auto* name = reinterpret_cast<const std::wstring*>(static_cast<std::intptr_t>(p[1]));
  auto* find = reinterpret_cast<const std::wstring*>(static_cast<std::intptr_t>(p[5]));
  if (!find) return std::nullopt;
  r.field = static_cast<HVServices::FieldID>(p[0]);
  r.fieldName = name ? *name : std::wstring();
  r.matchCase = p[2] != 0;
  r.matchWords = p[3] != 0;
  r.retainCaps = p[4] != 0;
  r.find = *find;
  r.oldType = static_cast<HVServices::ReferenceTypeID>(p[7]);
  r.newType = static_cast<HVServices::ReferenceTypeID>(p[8]);
  // Whole words mean nothing for a find text of spaces only.
  if (onlySpaces(r.find)) r.matchWords = false;
  return r;
}

ParameterVector ChangeTextRequest::Pack() {
  auto addr = [](const void* p) {
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p));
  };
  // fieldName and find go out as addresses inside this object, which keeps them; the released
  // replacement is gone from it, so a request can be packed once.
  return {field,
          addr(&fieldName),
          matchCase ? 1 : 0,
          matchWords ? 1 : 0,
          retainCaps ? 1 : 0,
          addr(&find),
          addr(replacement.release()),
          oldType,
          newType};
}

bool ChangeTextRequest::Matches(const std::wstring& text) const {
  return findMatch(text, find, 0, matchCase, matchWords) != std::wstring::npos;
}

// Builds the value anew for each match from the text before it, the replacement and the text after
// it.
std::int64_t ChangeTextRequest::ReplaceIn(CStyledString& value) const {
  std::int64_t n = 0;
  std::size_t at = 0;
  while ((at = findMatch(value.text, find, at, matchCase, matchWords)) != std::wstring::npos) {
    const std::wstring matched = value.text.substr(at, find.size());
    const CStyledString with = retainCaps ? withCaps(*replacement, matched) : *replacement;
    CStyledString out = value.Left(static_cast<int>(at));
    for (int i = 0, pos = 0; i < with.runs.GetSize(); ++i) {
      out.AddStyledText(with.text.c_str() + pos, with.runs[i].length, with.runs[i]);
      pos += with.runs[i].length;
    }
    // The characters behind the match: for "bc" found at 1 in "abcde", 5 - 1 - 2 leaves 2. The
    // tail is taken from value, which must stay unchanged until out is complete.
    const int rest = static_cast<int>(value.text.size() - at - find.size());
    const CStyledString tail = value.Right(rest);
    for (int i = 0, pos = 0; i < tail.runs.GetSize(); ++i) {
      out.AddStyledText(tail.text.c_str() + pos, tail.runs[i].length, tail.runs[i]);
      pos += tail.runs[i].length;
    }
    value = out;
    // The search goes on behind the inserted text, so a replacement that contains the find text
    // isn't matched again: "a" to "aa" turns "aba" into "aabaa" with 2 replacements.
    at += with.text.size();
    ++n;
  }
  return n;
}

void CChangeTextController::Initialize(const DatabasePtr&) {
  Listen(ChangeTextRequest::kCode);
}

bool CChangeTextController::IsMenuHandled(std::int64_t menuId) {
  return menuId == Controller::MenuId::kEditChangeText;
}

bool CChangeTextController::IsMenuEnabled(std::int64_t menuId, bool, std::wstring&, std::int64_t&) {
  return menuId == Controller::MenuId::kEditChangeText && !send_library_is_read_only();
}

void CChangeTextController::Menu(std::int64_t menuId, bool) {
  if (menuId != Controller::MenuId::kEditChangeText) return;
  RecordListPtr shown;
  if (!get_showing_list(shown) || !send_save_modified_records(shown.get())) return;
  send_show_dialog(Controller::DialogId::kChangeText);
}

// Returns 0 whatever happens, so the sender can't tell a refused or failed request from a finished
// one.
std::int64_t CChangeTextController::AcceptMessage(std::int64_t code, ParameterVector* params) {
  if (code != ChangeTextRequest::kCode) return 0;
  try {
    auto request = ChangeTextRequest::Unpack(params ? *params : ParameterVector{});
    if (request) HVServices::FailOnError(_do_change_text(*request));
  } catch (...) {
    Common::LogCaught();
  }
  return 0;
}

// Declining the warning and cancelling the pass both return 0, which keeps AcceptMessage from
// treating them as errors.
HVServices::HVResult CChangeTextController::_do_change_text(const ChangeTextRequest& request) {
  DatabasePtr db;
  RecordListPtr shown;
  if (!send_get_database(db) || !get_showing_list(shown)) return HVServices::kErrGeneric;
  // Finding is a pass that writes nothing, with the matching the change uses,
  // so what is counted is what is changed.
  RecordListPtr found;
  if (!create_record_list(found)) return HVServices::kErrGeneric;
  std::int64_t index = 0;
  std::vector<std::int64_t> hits;
  HVServices::HVResult rc =
      editRecords(db.get(), shown.get(), nullptr, [&](Refloom::IEditableRecord& r) {
        bool hit = false;
        if (request.field == HVServices::Fields::kType) {
          hit = r.GetReferenceType() == request.oldType;
        } else {
          for (HVServices::FieldID id : fieldsOf(request, r)) {
            CStyledString value;
            r.GetField(id, value);
            if (request.Matches(value.text)) hit = true;
          }
        }
        if (hit) hits.push_back(index);
        // Counts hits and misses alike, because hits holds positions in the shown list.
        // GetRecordKey below names the right reference only if the pass visits the list in order.
        ++index;
        // False leaves the record unwritten, which makes this a pass that only looks.
        return false;
      });
  if (rc) return rc;
  // Turns positions into keys: hits 0 and 3 add the first and fourth shown references to the found
  // list.
  for (std::int64_t i : hits) {
    Ovalith::CBasePtr<HVServices::IString> key;
    if ((rc = shown->GetRecordKey(i, key.Out()))) return rc;
    if ((rc = found->AddRecordKey(key->c_str()))) return rc;
  }
  if (!_show_text_warning(request, count_records(db.get(), shown.get()), found->GetCount()))
    return 0;
  std::int64_t changes = 0;
  rc = editRecords(db.get(), found.get(), GetProgressService(), [&](Refloom::IEditableRecord& r) {
    if (request.field == HVServices::Fields::kType) {
      // The type is tested again before it is set, so a reference that isn't of the old type is
      // left alone.
      if (r.GetReferenceType() != request.oldType) return false;
      r.SetReferenceType(request.newType);
      ++changes;
      return true;
    }
    bool edited = false;
    for (HVServices::FieldID id : fieldsOf(request, r)) {
      CStyledString value;
      r.GetField(id, value);
      const std::int64_t n = request.ReplaceIn(value);
      // Fields without a match aren't written back.
      if (n == 0) continue;
      // Counts replacements, not references: two matches in one title add 2, so the total can be
      // larger than the found list.
      changes += n;
      r.SetField(id, value);
      edited = true;
    }
    return edited;
  });
  if (rc == HVServices::kErrCancelled) return 0;
  if (rc) return rc;
  _show_text_summary(found->GetCount(), changes);
  send_display_list(shown.get(), found.get(), true);
  return 0;
}

bool CChangeTextController::_show_text_warning(const ChangeTextRequest& request, std::int64_t shown,
                                               std::int64_t found) {
  std::int32_t answer = 0;
  // With nothing found there is nothing to confirm; the message is shown and false ends the
  // request before the second pass.
  if (found == 0) {
    DisplayMessage(std::int64_t{205}, answer, 0);
    return false;
  }
  const bool empty = request.replacement->IsEmpty();
  // String 206 is for a type change, 207 for an empty replacement, which deletes the matches, and
  // 208 for any other replacement.
  std::wstring text = load_string(request.field == HVServices::Fields::kType ? 206
                                  : empty                                    ? 207
                                                                             : 208);
  bool ok = true;
  // String 207 is used without a replacement text, so %8 isn't filled for it.
  if (request.field == HVServices::Fields::kType || !empty)
    ok = replace_placeholder(L"%8", request.replacement->text, text);
  DatabasePtr db;
  std::wstring title;
  if (send_get_database(db)) get_database_title(db.get(), title);
  // " all" is put in when the hits are the whole list and more than one: 5 of 5 gets it, 3 of 5
  // and 1 of 1 don't.
  ok = ok && replace_placeholder(L"%7", found == 1 ? L"" : L"s", text) &&
       replace_placeholder(L"%6", std::to_wstring(found), text) &&
       replace_placeholder(L"%5", found == shown && found > 1 ? L" all" : L"", text) &&
       replace_placeholder(L"%4", request.find, text) && replace_placeholder(L"%3", title, text) &&
       replace_placeholder(L"%2", shown == 1 ? L"" : L"s", text) &&
       replace_placeholder(L"%1", std::to_wstring(shown), text);
  if (!ok) return false;
  return DisplayWarning(text, answer, 1) && answer == 1;
}

// Uses the same string as the change and move summary, with replacements in %1 and references in
// %3, so 7 changes in 3 references fill in 7 and 3. Nothing is shown if a placeholder can't be
// filled.
void CChangeTextController::_show_text_summary(std::int64_t found, std::int64_t changes) {
  std::wstring text = load_string(209);
  if (!replace_placeholder(L"%4", plural(found), text) ||
      !replace_placeholder(L"%3", std::to_wstring(found), text) ||
      !replace_placeholder(L"%2", plural(changes), text) ||
      !replace_placeholder(L"%1", std::to_wstring(changes), text))
    return;
  std::int32_t result = 0;
  DisplayMessage(text, result, 0);
}
