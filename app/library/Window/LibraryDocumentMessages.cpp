// The window end of the controller message bus.
#include <set>

#include "HVServices/IString.h"
#include "HVServices/IStringImp.h"
#include "app/core/Controllers/CBaseController.h"
#include "app/core/Controllers/CGeneralController.h"
#include "app/core/Controllers/ControllerMessage.h"
#include "app/library/FindFullText/CFullTextRecsHelper.h"
#include "app/library/Window/LibraryDocument.h"
#include "app/library/Window/LibraryRecordList.h"
#include "app/library/Window/OZConfirmDialogController.h"
#include "app/library/Window/OZConfirmRemoteController.h"
#include "app/library/Window/OZLibraryView.h"
#include "app/library/Window/OZRemotePasswordController.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/references/Window/OZQuickEditController.h"
#include "pf/NotificationCenter.h"

namespace {

// Message parameters are plain 64-bit integers, and this turns one back into a pointer. Nothing
// checks the type, so T must be what the sender of that code put there; 0 becomes null.
template <class T>
T* messageParameter(std::int64_t value) {
  return reinterpret_cast<T*>(static_cast<std::intptr_t>(value));
}

// Only the address travels. The object has to outlive the message, or a counted reference has to
// go along with it, as with Detach below.
std::int64_t messageAddress(const void* p) {
  return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p));
}
}  // namespace

// Codes below kFirstBroadcastCode go to the group controller, wrapped in message 1430; the others
// go to the library controller. 0 also means that nobody was there to answer.
std::int64_t LibraryDocument::sendControllerNotification_pParams_bDefer(
    std::int64_t code, HVServices::ParameterVector* params, bool defer) {
  // Before the window stands no controller has the library, and none listens.
  if (!m_windowLoaded || !m_pController) return 0;
  if (code < Controller::kFirstBroadcastCode) {
    // The group controller routes the window's own requests: the defer flag and the
    // code ride at the vector's end and come off again, so the caller's vector is as it
    // was afterwards.
    Controller::CGeneralController* groups = getGroupController();
    if (!groups) return 0;
    HVServices::ParameterVector fresh;
    HVServices::ParameterVector& v = params ? *params : fresh;
    // With {a, b} the receiver sees {a, b, flag, code}, and before is 2.
    const std::size_t before = v.size();
    v.push_back(defer ? 1 : 0);
    v.push_back(code);
    const std::int64_t answer = groups->AcceptMessage(1430, &v);
    // A receiver may have popped the pair itself, as case 1430 below does, so it is erased only if
    // still in place. Answers appended behind it survive: {a, flag, code, answer} becomes {a,
    // answer}.
    if (v.size() >= before + 2 && v[before] == (defer ? 1 : 0) && v[before + 1] == code)
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(before),
              v.begin() + static_cast<std::ptrdiff_t>(before + 2));
    return answer;
  }
  HVServices::ParameterVector fresh;
  // Broadcasts are never deferred: the answers are read at once.
  return m_pController->Message(code, params ? params : &fresh, false);
}

// Dispatches on the message code, with parameters read and answers written through the sender's
// vector. What the return value means depends on the code: some give a count or a yes, others give
// 0 even after doing their work. Codes without a case go on to the table view.
std::int64_t LibraryDocument::handleControllerMessage(const pf::Value& message) {
  pf::Ref<pf::Object> keep(this);
  const std::int64_t code = ControllerMessage::Code(message);
  HVServices::ParameterVector* params = ControllerMessage::Parameters(message);
  // A missing parameter reads as 0, which messageParameter turns into null, so one test covers
  // both.
  auto at = [params](std::size_t i) -> std::int64_t {
    return params && i < params->size() ? (*params)[i] : 0;
  };
  LibraryRecordList* list = libraryRecordList();
  try {
    if (code >= 1525 && code <= 1575) return 0;  // the groups pane's codes: no groups pane
    switch (code) {
      case 1430: {
        // A relayed notification: the defer flag and the code ride at the vector's end.
        if (!params || params->size() < 2) return 0;
        // Taken off in reverse order of pushing: {5, 1, 33968} gives code 33968, defer true and
        // leaves {5}.
        const std::int64_t relayed = params->back();
        params->pop_back();
        const bool defer = params->back() != 0;
        params->pop_back();
        return sendControllerNotification_pParams_bDefer(relayed, params, defer);
      }
      case 1625: {
        if (!params) return 0;
        // Detach gives up the reference, so the receiver owns the list and must release it.
        params->push_back(messageAddress(GetSelectedRecordList().Detach()));
        return 1;
      }
      case 1626: {
        auto* drag = messageParameter<HVServices::ParameterVector>(at(0));
        auto* source = messageParameter<LibraryDragSource>(at(1));
        if (!drag || !source || drag->size() < 2) return 0;
        auto* from = messageParameter<LibraryRecordList>((*drag)[1]);
        if (!from) return 0;
        // The drag may come from another library: database and records are taken from the source
        // list's document, not from this one.
        LibraryDocument* owner = from->document();
        source->database = owner ? owner->getUserDatabase() : nullptr;
        source->records = from->GetSelectedRecordList();
        std::pair<std::int64_t, std::int64_t> parts{0, 0};
        HVServices::ParameterVector ask{messageAddress(from->tabInfo().strID.c_str()),
                                        messageAddress(&parts)};
        // The request holds the address of a local, so it has to be answered before this returns;
        // hence no deferring.
        return sendControllerNotification_pParams_bDefer(34006, &ask, false) != 0 ? 1 : 0;
      }
      case 1627: {
        Ovalith::CBasePtr<HVServices::IRecordList> shown = currentRecordList();
        if (!params) return 0;
        // Read before Detach, which empties shown. The address is pushed even when it is 0.
        const bool any = static_cast<bool>(shown);
        params->push_back(messageAddress(shown.Detach()));
        return any ? 1 : 0;
      }
      case 1628: {
        if (!params || params->size() < 2) return 0;
        auto* shown = messageParameter<HVServices::IRecordList>(at(0));
        auto* selection = messageParameter<HVServices::IRecordList>(at(1));
        // Two parameters are enough; a missing third reads as 0 and shows the list without
        // sorting.
        if (at(2) != 0)
          sortAndDisplayRecordList_recordSelection_selectedRecordList(shown, 1, selection);
        else
          displayRecordList_recordSelection_selectedRecordList(shown, 1, selection);
        return 0;
      }
      case 1629:
        scrollToFirstSelectedRecord();
        return 0;
      case 1631:
        return list ? list->numberOfSelectedRows() : 0;
      case 1634:
        // The library's Find Full Text: 0 pauses, 1 resumes, 2 cancels it.
        if (!m_pFulltextRecs) return 0;
        if (at(0) == 0 || at(0) == 1)
          m_pFulltextRecs->setPaused(at(0) == 0);
        else if (at(0) == 2)
          CancelFindFullText(false);
        return 0;
      case 1635:
        return m_pFulltextRecs && m_pFulltextRecs->IsPaused() ? 1 : 0;
      case 1636:
        if (!params) return 0;
        refreshReferenceWindows(messageParameter<HVServices::IRecordList>(at(0)));
        return 0;
      case 1638: {
        if (!params || !list || list->numberOfSelectedRows() != 1) return 0;
        std::string id = list->recordIDAtRow(list->selectedRows().front());
        // A record in the trash gives an empty id and still the answer 1; a selection of no or
        // several rows has already returned 0.
        if (recordInTrash(id.c_str())) id.clear();
        HVServices::IStringImp* text = HVServices::IStringImp::CreateInstance(id.c_str());
        if (!text) return 0;
        // This reference goes with the address to the receiver.
        text->AddRef();
        params->push_back(messageAddress(text));
        return 1;
      }
      case 1640:
        return saveBeforeChange(messageParameter<HVServices::IRecordList>(at(0)));
      case 1646:
        return params ? updateSyncProgress(*params) : 0;
      case 1647:
        return closeReferenceWindows(messageParameter<HVServices::IRecordList>(at(0)));
      case 1649:
        if (!params) return 0;
        (void)startFindFullText(messageParameter<HVServices::IRecordList>(at(0)));
        return 0;
      case 1650: {
        auto* name = messageParameter<std::wstring>(at(0));
        // The name goes into the sender's string, so the 0 returned here doesn't mean failure.
        if (name) *name = displayName().wide().value_or(std::wstring());
        return 0;
      }
      case 1659:
        return canPasteClipboard() ? 1 : 0;
      case 1660:
        return pasteClipboard() ? 1 : 0;
      case 1661: {
        auto* group = messageParameter<std::string>(at(0));
        if (!group || !list) return 0;
        *group = list->tabInfo().strID;
        return 1;
      }
      case 1639: {
        if (!params) return 0;
        auto dialog = pf::make<OZConfirmDialogController>(static_cast<std::int32_t>(at(0)), false);
        if (!dialog->getShowDlgPref()) return 0;
        if (const auto* title = messageParameter<std::wstring>(at(1)))
          dialog->setTitleText(pf::String::fromWide(*title).value_or(pf::String()));
        return dialog->doModal(windowForSheet());
      }
      case 1644:
        return OnLibrarySyncCompressLibrary() ? 1 : 0;
      case 1648:
        return list && list->OnLibraryAppendAttachment(params) ? 1 : 0;
      case 1643:
      case 1654:
      case 1655:
      case 1658:
        // Dialogs and views this window does not have yet: nothing is asked or shown.
        return 0;
      case 1977: {
        // Entries 0 to 2 are flags for the dialog; 3 to 5 are addresses of the strings to fill
        // with user name, password and group name. They are written only after the dialog returns
        // 1, and a null address is skipped.
        if (!params || params->size() < 6) return 0;
        auto dialog = pf::make<OZRemotePasswordController>();
        if (dialog->showRemotePasswordDialog_bNeedsPwd_bNeedsGroup(at(0) != 0, at(1) != 0,
                                                                   at(2) != 0) != 1)
          return 0;
        const pf::Ref<pf::TextField> fields[] = {dialog->userNameField, dialog->passwordField,
                                                 dialog->groupNameField};
        for (std::size_t i = 0; i < 3; ++i)
          if (auto* text = messageParameter<std::wstring>(at(3 + i)))
            *text = fields[i]->stringValue().wide().value_or(std::wstring());
        return 1;
      }
      case 1978: {
        // On the answer 1, entries 0, 1 and 3 are overwritten from the dialog's fields and entry 2
        // stays. On another answer the vector is left as it was.
        if (!params || params->size() < 4) return 0;
        auto dialog = pf::make<OZConfirmRemoteController>();
        if (dialog->doModal_end_numberFound_disableDiscardCheck(at(0), at(1), at(2), at(3) != 0) !=
            1)
          return 0;
        (*params)[0] = dialog->fromTextField->integerValue();
        (*params)[1] = dialog->throughTextField->integerValue();
        (*params)[3] = dialog->discardCheckBox->state() != 0 ? 1 : 0;
        return 1;
      }
      default:
        break;
    }
  } catch (...) {
    // An exception from a case above ends here as 0 and does not travel on to the sender. The
    // table view's turn below is outside this block.
    return 0;
  }
  // Everything else is the reference table's (another library, dialogs).
  if (!list || !list->tableView()) return 0;
  return list->tableView()->handleControllerMessage(message);
}

// The first entry selects the step: 0 starts, 1 resets, 2 advances by one, 3 sets the value. {0,
// 0, 40} starts a range of 0 to 40, three times {2} brings the value to 3, and {3, 25} sets it to
// 25.
std::int64_t LibraryDocument::updateSyncProgress(const HVServices::ParameterVector& params) {
  auto at = [&params](std::size_t i) -> std::int64_t { return i < params.size() ? params[i] : 0; };
  switch (at(0)) {
    case 0: {
      m_syncProgress.minValue = static_cast<double>(at(1));
      m_syncProgress.maxValue = static_cast<double>(at(2));
      // An equal minimum and maximum, such as 0 and 0, give no range to measure against.
      m_syncProgress.isIndeterminate = at(1) == at(2);
      m_syncProgress.value = 0;
      const auto* text = messageParameter<std::wstring>(at(3));
      m_syncProgress.message = text ? *text : std::wstring();
      break;
    }
    case 1:
      m_syncProgress = SyncProgress();
      break;
    case 2:
      m_syncProgress.value += 1.0;
      break;
    case 3:
      m_syncProgress.value = static_cast<double>(at(1));
      break;
    default:
      break;
  }
  // Posted after each step, unknown ones included, and without a payload.
  pf::NotificationCenter::defaultCenter().post(kIdleUpdateNotification, pf::Value());
  return 0;
}
