#include "engine/src/services/word/CWordLinkServer.h"

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseList.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IUIServicesCallback.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/src/services/core/CUIServicesExtension.h"
#include "pf/TextConversion.h"
#include "pf/ae/Manager.h"
#include "wordaddin/link/LinkFormat.h"

namespace ozcore {

namespace {

Refloom::IUIServicesCallback* WordLinkCallback(CRequest& request) {
  return request.UIServices().Callback();
}

}  // namespace

bool CWordLinkServer::CanService() {
  Refloom::IUIServicesCallback* ui = WordLinkCallback(m_request);
  return ui != nullptr && ui->CanService();
}

std::vector<CString> CWordLinkServer::GetLibList() {
  std::vector<CString> names;
  Refloom::IUIServicesCallback* ui = WordLinkCallback(m_request);
  if (ui == nullptr) return names;
  Ovalith::CBasePtr<HVServices::IDatabaseList> list;
  if (ui->GetOpenDatabases(list.Out()) != 0 || !list) return names;
  for (std::int32_t i = 0; i < list->GetCount(); ++i) {
    Ovalith::CBasePtr<HVServices::IDatabase> db;
    if (list->GetDatabaseAt(i, db.Out()) != 0 || !db) continue;
    Ovalith::CBasePtr<HVServices::IString> path;
    if (db->GetPath(path.Out()) != 0 || !path) continue;
    names.emplace_back(std::wstring_view(pf::utf8ToWideReplacing(path->c_str())));
  }
  return names;
}

CString CWordLinkServer::GetDefaultLibraryFolder() {
  return CString();
}

void CWordLinkServer::OpenLibrary(const CString& path) {
  // The library is borrowed: its window holds it.
  if (Refloom::IUIServicesCallback* ui = WordLinkCallback(m_request)) (void)ui->OpenLibrary(path);
}

std::optional<std::uint64_t> CWordLinkServer::SearchLibrary(const WT::SearchSpec& /*search*/,
                                                            std::int32_t /*sinkID*/) {
  return std::nullopt;
}

bool CWordLinkServer::ResolveUnformatted(const CString& /*text*/, WT::Citation& /*citation*/,
                                         std::int32_t /*sinkID*/, bool /*flag*/) {
  return false;
}

WT::FormatResult CWordLinkServer::FormatBibliography(const WT::FormatSpec& /*spec*/) {
  return {};
}

std::vector<CStyledString> CWordLinkServer::GetRecordPreview(const CString& /*text*/) {
  return {};
}

std::int32_t CWordLinkServer::GetCount(std::uint64_t /*set*/) {
  return 0;
}

std::vector<WT::RecordSetRow> CWordLinkServer::GetRange(std::uint64_t /*set*/,
                                                        std::int32_t /*first*/,
                                                        std::int32_t /*last*/) {
  return {};
}

std::optional<WT::Citation> CWordLinkServer::GetCitation(std::uint64_t /*set*/,
                                                         WT::RecordID /*id*/) {
  return std::nullopt;
}

CString CWordLinkServer::GetDatabase(std::uint64_t /*set*/, WT::RecordID /*id*/) {
  return CString();
}

void CWordLinkServer::ReleaseRecordSet(std::uint64_t /*set*/) {}

void CWordLinkServer::OnApplicationChanged() {
  if (Refloom::IUIServicesCallback* ui = WordLinkCallback(m_request)) {
    ui->OnPenwiseApplicationChanged();
  }
}

void InstallWordLinkServices(CRequest& request) {
  request.AddInitHandler([&request] {
    static CWordLinkServer server(request);
    static WT::Link::LinkServer link(server);
    // The event link delivers only events of processes of the same user.
    pf::ae::Manager::shared().installHandler(
        WT::Link::kEventClass, pf::ae::kTypeWildcard,
        [](const pf::ae::Event& event, pf::ae::Event& reply) { return link.Handle(event, reply); });
  });
}

}  // namespace ozcore
