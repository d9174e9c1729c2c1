/*
 * Rewrites one field across the shown references, or moves or copies one field's text into
 * another, when a bus message asks for it. AcceptMessage unpacks the parameters into a request,
 * whose Apply works out new values without touching a record. The _do_ methods count the
 * references, ask for confirmation, run the edit pass, then report and redisplay. The menu command
 * changes no fields itself: it has modified records saved and opens the dialog, and the work
 * starts when the request arrives.
 */
#include "app/library/controllers/CChangeMoveFieldsController.h"

#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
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
#include "pf/TextConversion.h"

using Controller::ParameterVector;

namespace {

// These are the values with a non-zero entry in the names table of _show_change_warning, so a case
// added here needs a caption there.
bool validCase(std::int64_t c) {
  return c == 2 || c == 3 || c == 4 || c == 6 || c == 7;
}

// Joins two texts with one space between them when both have text.
CStyledString joined(const CStyledString& first, const CStyledString& second, bool space) {
  CStyledString out = first;
  if (space && !first.IsEmpty() && !second.IsEmpty()) out += L" ";
  // Runs carry lengths but no offsets, so at adds them up: runs of 3 and 4 characters copy
  // characters 0 to 2, then 3 to 6, each with its own style.
  for (int i = 0, at = 0; i < second.runs.GetSize(); ++i) {
    const CStyleRunElement& run = second.runs[i];
    out.AddStyledText(second.text.c_str() + at, run.length, run);
    at += run.length;
  }
  // The loop copies nothing when there are no runs, so unstyled text is appended here or it would
  // be lost.
  if (second.runs.GetSize() == 0 && !second.IsEmpty()) out += second.text.c_str();
  return out;
}

using library_edits::editRecords;

}  // namespace

std::optional<ChangeFieldsRequest> ChangeFieldsRequest::Unpack(const ParameterVector& p) {
  ChangeFieldsRequest r;
  // The text is the request's from here on, whatever becomes of the request.
  if (p.size() >= 6)
    r.text.reset(reinterpret_cast<CStyledString*>(static_cast<std::intptr_t>(p[5])));
  // A text object is required even for kClear and kChangeCase, which don't read it.
  if (p.size() != 7 || !r.text) return std::nullopt;
  // The operation later indexes the five warnings in _show_change_warning, and this range check
  // keeps that lookup within the table.
  if (p[1] < kInsertAfter || p[1] > kChangeCase) return std::nullopt;
  // The case is checked for kChangeCase alone; other operations may carry any value there.
  if (p[1] == kChangeCase && !validCase(p[2])) return std::nullopt;
  r.field = static_cast<HVServices::FieldID>(p[0]);
  r.operation = static_cast<std::int32_t>(p[1]);
  r.textCase = static_cast<Ovalith::TextCases>(p[2]);
  r.spaceBefore = p[3] == 1;
  r.spaceAfter = p[4] == 1;
  return r;
}

// Releasing the text leaves this request without one, so it can be packed once; a second call
// would send a null text, which Unpack refuses.
ParameterVector ChangeFieldsRequest::Pack() {
  return {field,
          operation,
          textCase,
          spaceBefore ? 1 : 0,
          spaceAfter ? 1 : 0,
          static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(text.release()))};
}

CStyledString ChangeFieldsRequest::Apply(const CStyledString& f) const {
  switch (operation) {
    // The space flags are seen from the inserted text: behind the field the gap comes before it,
    // in front of the field the gap comes after it. Field "A" and text "B" give "A B" with
    // spaceBefore and "B A" with spaceAfter.
    case kInsertAfter:
      return joined(f, *text, spaceBefore);
    case kInsertBefore:
      return joined(*text, f, spaceAfter);
    case kReplace:
      return *text;
    case kClear:
      return CStyledString();
    // Unpack's range check leaves kChangeCase as the one operation that gets here.
    default: {
      CStyledString out = f;
      if (!out.IsEmpty()) Ovalith::SetCase(out, textCase);
      return out;
    }
  }
}

std::optional<MoveFieldsRequest> MoveFieldsRequest::Unpack(const ParameterVector& p) {
  // Equal fields are refused because a move writes the destination and then the emptied source,
  // which would wipe the result. The position range matches the three warnings in
  // _show_move_warning.
  if (p.size() != 6 || p[0] == p[1] || p[2] < kAfter || p[2] > kReplace) return std::nullopt;
  MoveFieldsRequest r;
  r.source = static_cast<HVServices::FieldID>(p[0]);
  r.destination = static_cast<HVServices::FieldID>(p[1]);
  r.position = static_cast<std::int32_t>(p[2]);
  r.copy = p[3] == 1;
  r.skipEmptySources = p[4] == 1;
  return r;
}

ParameterVector MoveFieldsRequest::Pack() const {
  return {source, destination, position, copy ? 1 : 0, skipEmptySources ? 1 : 0};
}

// skipEmptySources counts for kReplace alone. Without it, an empty source replacing "X" leaves the
// destination empty; with kAfter or kBefore an empty source leaves "X" as it was, yet the result
// is still true.
bool MoveFieldsRequest::Apply(CStyledString& s, CStyledString& d) const {
  if (position == kReplace) {
    if (skipEmptySources && s.IsEmpty()) return false;
    d = s;
  } else if (position == kAfter) {
    d = joined(d, s, true);
  } else {
    d = joined(s, d, true);
  }
  // The source is emptied last, once its text is in the destination, and a skipped record returns
  // before this point with both fields intact.
  if (!copy) s = CStyledString();
  return true;
}

void CChangeMoveFieldsController::Initialize(const DatabasePtr&) {
  Listen(ChangeFieldsRequest::kCode);
  Listen(MoveFieldsRequest::kCode);
}

bool CChangeMoveFieldsController::IsMenuHandled(std::int64_t menuId) {
  return menuId == Controller::MenuId::kChangeAndMoveFields;
}

bool CChangeMoveFieldsController::IsMenuEnabled(std::int64_t menuId, bool, std::wstring&,
                                                std::int64_t&) {
  return menuId == Controller::MenuId::kChangeAndMoveFields && !send_library_is_read_only();
}

void CChangeMoveFieldsController::Menu(std::int64_t menuId, bool) {
  if (menuId != Controller::MenuId::kChangeAndMoveFields) return;
  RecordListPtr shown;
  if (!get_showing_list(shown)) return;
  // When the save answers false the command stops, and the dialog stays closed.
  if (!send_save_modified_records(shown.get())) return;
  send_show_dialog(Controller::DialogId::kChangeAndMoveFields);
}

// Returns 1 for a finished request, -1 for refused parameters, and 0 when the user declines or
// cancels, no list or database is at hand, an exception was logged or the code is another one.
// Null params become an empty vector, which Unpack refuses by its size.
std::int64_t CChangeMoveFieldsController::AcceptMessage(std::int64_t code,
                                                        ParameterVector* params) {
  try {
    if (code == ChangeFieldsRequest::kCode) {
      auto request = ChangeFieldsRequest::Unpack(params ? *params : ParameterVector{});
      return request ? _do_change_fields(*request) : -1;
    }
    if (code == MoveFieldsRequest::kCode) {
      auto request = MoveFieldsRequest::Unpack(params ? *params : ParameterVector{});
      return request ? _do_move_fields(*request) : -1;
    }
  } catch (...) {
    Common::LogCaught();
  }
  return 0;
}

std::int64_t CChangeMoveFieldsController::_do_change_fields(const ChangeFieldsRequest& request) {
  RecordListPtr shown;
  DatabasePtr db;
  if (!get_showing_list(shown) || !send_get_database(db)) return 0;
  // Counted before the pass because the warning tells the user how many references are concerned.
  const std::int64_t total = count_records(db.get(), shown.get());
  if (!_show_change_warning(request, total)) return 0;
  std::int64_t changed = 0;
  const HVServices::HVResult rc =
      editRecords(db.get(), shown.get(), GetProgressService(), [&](Refloom::IEditableRecord& r) {
        CStyledString value;
        r.GetField(request.field, value);
        // An empty field has no letters to change, so the record is left unwritten and uncounted.
        if (request.operation == ChangeFieldsRequest::kChangeCase && value.IsEmpty()) return false;
        ++changed;
        r.SetField(request.field, request.Apply(value));
        return true;
      });
  // Cancelling is tested before FailOnError so that it doesn't count as a failure; it ends without
  // summary or redisplay.
  if (rc == HVServices::kErrCancelled) return 0;
  HVServices::FailOnError(rc);
  // Insert, replace and clear report the whole list as changed. A case change keeps its own count:
  // with 10 references, 3 of them empty in this field, the summary gets 7 and 10.
  if (request.operation != ChangeFieldsRequest::kChangeCase) changed = total;
  _show_change_move_summary(changed, total);
  _redisplay(shown.get());
  return 1;
}

std::int64_t CChangeMoveFieldsController::_do_move_fields(const MoveFieldsRequest& request) {
  RecordListPtr shown;
  DatabasePtr db;
  if (!get_showing_list(shown) || !send_get_database(db)) return 0;
  const std::int64_t total = count_records(db.get(), shown.get());
  if (!_show_move_warning(request, total)) return 0;
  std::int64_t counted = 0;
  const HVServices::HVResult rc =
      editRecords(db.get(), shown.get(), GetProgressService(), [&](Refloom::IEditableRecord& r) {
        CStyledString s, d;
        // Both fields are read before either is written, as Apply needs the two old values
        // together.
        r.GetField(request.source, s);
        r.GetField(request.destination, d);
        if (!request.Apply(s, d)) return false;
        ++counted;
        r.SetField(request.destination, d);
        // Only a move writes the source back, and by now s is empty.
        if (!request.copy) r.SetField(request.source, s);
        return true;
      });
  if (rc == HVServices::kErrCancelled) return 0;
  HVServices::FailOnError(rc);
  // Only kReplace can skip records, so only there does the count matter: 10 references with 4
  // empty sources skipped report 6 of 10.
  const std::int64_t changed = request.position == MoveFieldsRequest::kReplace ? counted : total;
  _show_change_move_summary(changed, total);
  _redisplay(shown.get());
  return 1;
}

// Looks the label up in the named field list, and in type 13 when that list can't be had. The
// result is empty when there is no table or no label; an error from the fallback lookup goes to
// FailOnError.
std::wstring CChangeMoveFieldsController::_field_name(const char* listName,
                                                      HVServices::FieldID field) {
  auto table = GetReferenceTypeTable();
  if (!table) return L"";
  Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> list;
  if (table->GetFieldList(listName, list.Out()) != 0 || !list)
    HVServices::FailOnError(table->GetTypeByID(13, list.Out()));
  Ovalith::CBasePtr<HVServices::IString> label;
  if (!list || list->GetFieldLabel(field, label.Out()) != 0 || !label) return L"";
  return pf::utf8ToWideReplacing(label->c_str());
}

bool CChangeMoveFieldsController::_show_change_warning(const ChangeFieldsRequest& request,
                                                       std::int64_t count) {
  // Indexed by Operation, and the first two ids don't run in number order: kInsertAfter (0) takes
  // 192, kInsertBefore (1) takes 191.
  static const std::int64_t warnings[] = {192, 191, 193, 194, 195};
  std::wstring text = load_string(warnings[request.operation]);
  const std::wstring field = _field_name("Change Move Field", request.field);
  bool ok = true;
  switch (request.operation) {
    case ChangeFieldsRequest::kInsertAfter:
    case ChangeFieldsRequest::kInsertBefore:
      ok = replace_placeholder(L"%4", field, text) &&
           replace_placeholder(L"%3", request.text->text, text);
      break;
    case ChangeFieldsRequest::kReplace:
      // This string has the roles the other way round from the insert strings: %4 is the new text
      // and %3 the field.
      ok = replace_placeholder(L"%4", request.text->text, text) &&
           replace_placeholder(L"%3", field, text);
      break;
    case ChangeFieldsRequest::kClear:
      ok = replace_placeholder(L"%3", field, text);
      break;
    default: {
      // Indexed by the text case, with 0 where there is no caption: case 6 loads string 199, while
      // case 5 would put in an empty text.
      static const std::int64_t names[] = {0, 0, 196, 197, 198, 0, 199, 200};
      const std::int64_t id =
          request.textCase >= 0 && request.textCase < 8 ? names[request.textCase] : 0;
      ok = replace_placeholder(L"%4", field, text) &&
           replace_placeholder(L"%3", id ? load_string(id) : L"", text);
    }
  }
  DatabasePtr db;
  std::wstring title;
  if (send_get_database(db)) get_database_title(db.get(), title);
  ok = ok && replace_placeholder(L"%2", title, text) &&
       replace_placeholder(L"%1", std::to_wstring(count), text);
  // A placeholder that can't be filled stops the request unasked, so no field changes on the
  // strength of an incomplete warning.
  if (!ok) return false;
  std::int32_t answer = 0;
  return DisplayWarning(text, answer, 1) && answer == 1;
}

bool CChangeMoveFieldsController::_show_move_warning(const MoveFieldsRequest& request,
                                                     std::int64_t count) {
  // Indexed by Position: kAfter takes 203, kBefore 202 and kReplace 204.
  static const std::int64_t warnings[] = {203, 202, 204};
  std::wstring text = load_string(warnings[request.position]);
  const char* list = request.copy ? "Copy Field" : "Change Move Field";
  const std::wstring source = _field_name(list, request.source);
  const std::wstring destination = _field_name(list, request.destination);
  bool ok;
  // The strings number their parts differently. Replacing has the source in %5 and the destination
  // in %3; the other two have the destination in %5, the source in %4 and the verb in %3.
  if (request.position == MoveFieldsRequest::kReplace)
    ok = replace_placeholder(L"%5", source, text) &&
         replace_placeholder(L"%4", request.copy ? L"a copy of" : L"the", text) &&
         replace_placeholder(L"%3", destination, text);
  else
    ok = replace_placeholder(L"%5", destination, text) &&
         replace_placeholder(L"%4", source, text) &&
         replace_placeholder(L"%3", request.copy ? L"Copy" : L"Move", text);
  DatabasePtr db;
  std::wstring title;
  if (send_get_database(db)) get_database_title(db.get(), title);
  ok = ok && replace_placeholder(L"%2", title, text) &&
       replace_placeholder(L"%1", std::to_wstring(count), text);
  if (!ok) return false;
  std::int32_t answer = 0;
  return DisplayWarning(text, answer, 1) && answer == 1;
}

// With 1 changed of 12, %1 and %3 become "1" and "12", while %2 and %4 get what plural returns for
// each number.
std::wstring CChangeMoveFieldsController::SummaryText(std::int64_t changed, std::int64_t total) {
  std::wstring text = load_string(209);
  if (!replace_placeholder(L"%4", plural(total), text) ||
      !replace_placeholder(L"%3", std::to_wstring(total), text) ||
      !replace_placeholder(L"%2", plural(changed), text) ||
      !replace_placeholder(L"%1", std::to_wstring(changed), text))
    return L"";
  return text;
}

void CChangeMoveFieldsController::_show_change_move_summary(std::int64_t changed,
                                                            std::int64_t total) {
  const std::wstring text = SummaryText(changed, total);
  // The edits are finished by now, so an unusable string costs the user the message and nothing
  // else.
  if (text.empty()) return;
  std::int32_t result = 0;
  DisplayMessage(text, result, 0);
}

// Shows the same list again and passes the current selection along with it.
void CChangeMoveFieldsController::_redisplay(HVServices::IRecordList* shown) {
  RecordListPtr selection;
  get_selected_list(selection);
  send_display_list(shown, selection.get(), false);
}
