// The tabs of a library window as the library keeps them: the open tabs' groups are stored
// with the library when it closes and reopened, each in its own tab, when it opens again.
#include <sstream>

#include "HVServices/IString.h"
#include "Refloom/IDatabaseExtension.h"
#include "app/core/Controllers/CGeneralController.h"
#include "app/core/Controllers/DatabaseProperties.h"
#include "app/library/GroupWindowParams.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibraryTabsController.h"
#include "app/library/controllers/LibraryMessages.h"

LibraryDocument::GroupControllerFactory& LibraryDocument::groupControllerFactory() {
  static GroupControllerFactory factory;
  return factory;
}

bool LibraryDocument::validate_id(const std::string& id) {
  HVServices::ParameterVector v = Controller::IsGroupIdMsg{id.c_str()}.Pack();
  return sendControllerNotification_pParams_bDefer(Controller::IsGroupIdMsg::kCode, &v, false) != 0;
}

std::string LibraryDocument::get_global_id(const std::string& id) {
  std::string converted;
  HVServices::ParameterVector v = Controller::GetGlobalGroupIdMsg{id.c_str(), &converted}.Pack();
  return sendControllerNotification_pParams_bDefer(Controller::GetGlobalGroupIdMsg::kCode, &v,
                                                   false) != 0
             ? converted
             : id;
}

std::string LibraryDocument::get_local_id(const std::string& id) {
  std::string converted;
  HVServices::ParameterVector v = Controller::GetLocalGroupIdMsg{id.c_str(), &converted}.Pack();
  return sendControllerNotification_pParams_bDefer(Controller::GetLocalGroupIdMsg::kCode, &v,
                                                   false) != 0
             ? converted
             : id;
}

std::string LibraryDocument::savedTabIds() {
  if (!m_tabs) return {};
  std::istringstream lines(m_tabs->openTabIds());
  std::string saved;
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    if (!first) saved += '\n';
    saved += get_global_id(line);
    first = false;
  }
  return saved;
}

void LibraryDocument::restoreTabs(Refloom::IDatabaseExtension& extension,
                                  HVServices::IDatabase* database, pf::WindowController& wc) {
  if (!m_tabs) return;
  Ovalith::CBasePtr<HVServices::IString> value;
  if (extension.GetDatabaseProperty(database, Controller::DatabaseProperty::kOpenTabs,
                                    value.Out()) != 0 ||
      !value)
    return;
  const std::string saved = value->c_str();
  // Every part counts for its position, so the first valid id after an invalid first one
  // opens a tab of its own and the first tab keeps the first group.
  std::size_t start = 0;
  for (std::size_t i = 0;; ++i) {
    const std::size_t end = saved.find('\n', start);
    const std::string part = saved.substr(start, end == std::string::npos ? end : end - start);
    const std::string local = get_local_id(part);
    if (validate_id(local)) {
      if (i > 0) (void)m_tabs->addTabWithDocument_andController(this, &wc);
      if (Controller::CGeneralController* groups = getGroupController()) {
        SelectGroupByIDParams select{local, SelectGroupByIDParams::kRevealAndClick};
        HVServices::ParameterVector v = Controller::SelectGroupByIdMsg{&select}.Pack();
        (void)groups->AcceptMessage(Controller::SelectGroupByIdMsg::kCode, &v);
      }
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  m_tabs->libraryTabsHeader()->setSelectedSegment(0);
  m_tabs->tabSelected(this);
}
