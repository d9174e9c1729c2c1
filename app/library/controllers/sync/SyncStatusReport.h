#pragma once

#include <cstdint>
#include <string>

class SyncGroups;
class SyncLibrary;
class SyncSender;
class SyncSession;

namespace HVServices {
class IDatabase;
}
namespace Controller {
class ISettings;
namespace PrivateToControllerImplementations {
class ISyncSettingsImp;
}
}  // namespace Controller

// The sync status report (part ISyncSettingsImp::kPart of the library window): the lines of
// the status view about the library, the account and the last run, and the account's
// figures and limits, fetched again for a refresh.
class SyncStatusReport {
 public:
  SyncStatusReport(SyncLibrary& library, SyncSession& session, SyncSender& sender,
                   SyncGroups& groups)
      : m_library(library), m_session(session), m_sender(sender), m_groups(groups) {}

  // Fills the report (asking the server first with `refresh`); false when a refresh was
  // cancelled or the settings are no report.
  bool Populate(Controller::ISettings* settings, bool refresh);

  // The lines, each true when it has text.
  bool LastSync(std::wstring& text);
  bool Status(std::wstring& text);
  bool LimitError(std::wstring& text);
  // A size of the bag in the view's units.
  bool Size(const char* key, std::wstring& text);
  bool Limits(const std::wstring& limit, const std::wstring& remaining, std::wstring& text);
  // The server's update count less the USN the library has taken in.
  std::int64_t ServerChanges();

 private:
  using Report = Controller::PrivateToControllerImplementations::ISyncSettingsImp;

  // What is known without the server; the library's display name.
  void local(Report& report, std::wstring& libraryName);
  // The account's figures and limits as the bag holds them.
  void account(Report& report);
  bool number(const wchar_t* key, std::wstring& text);

  SyncLibrary& m_library;
  SyncSession& m_session;
  SyncSender& m_sender;
  SyncGroups& m_groups;
};
