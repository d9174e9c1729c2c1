/*
 * Asks the engine for what the reference editors share: a citation text to use as title, a list of
 * one record, and the changed-record notifier. A missing service or a nonzero result comes back as
 * an empty string or a null pointer.
 */
#include "app/references/Window/ReferenceEditorSupport.h"

#include <cwchar>

#include "HVServices/IRequest.h"
#include "HVServices/IString.h"
#include "HVServices/ServiceIds.h"
#include "Refloom/INotifyChangedRecord.h"
#include "Refloom/IRecordListExtension.h"
#include "app/core/Services/EngineServices.h"
#include "foundation/Common/Preferences.h"

std::wstring referenceCitationTitle(HVServices::IRecordList* list) {
  Refloom::IRecordListExtension* extension = GetRecordListExtension();
  Ovalith::CBasePtr<HVServices::IWideString> text;
  std::wstring title;
  if (list && extension && extension->TextOfRecords(list, text.Out(), nullptr) == 0 && text &&
      text->c_str())
    title = text->c_str();
  const wchar_t* openExpr = Common::Preferences::strOpenExpr;
  const wchar_t* closeExpr = Common::Preferences::strCloseExpr;
  const std::size_t open = openExpr ? std::wcslen(openExpr) : 0;
  const std::size_t close = closeExpr ? std::wcslen(closeExpr) : 0;
  // Cuts by length alone, without comparing characters: with delimiters "{" and "}", "{Smith, 2001
  // #12}" has 17 characters, and substr(1, 15) gives "Smith, 2001 #12". The size check keeps the
  // unsigned subtraction from wrapping on a shorter text.
  return title.size() >= open + close ? title.substr(open, title.size() - open - close)
                                      : std::wstring();
}

Ovalith::CBasePtr<HVServices::IRecordList> recordListOfRecord(HVServices::IDatabaseList* dbList,
                                                              const std::string& recordID) {
  Ovalith::CBasePtr<HVServices::IRecordList> list;
  // A list whose record could not be added is dropped, so the caller gets null and not an empty
  // list.
  if (!dbList || recordID.empty() || dbList->CreateRecordList(list.Out()) != 0 || !list ||
      list->AddRecordKey(recordID.c_str()) != 0)
    return {};
  return list;
}

Refloom::INotifyChangedRecord* changedRecordNotifier() {
  HVServices::IRequest* request = GetRequest();
  return request ? static_cast<Refloom::INotifyChangedRecord*>(
                       request->GetExtension(HVServices::ExtensionID::kNotifyChangedRecord))
                 : nullptr;
}
