#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/wt/Citation.h"
#include "formats/wt/FormatResult.h"
#include "pf/ae/Constants.h"
#include "pf/ae/Event.h"

namespace WT {

// A document the application may ask about during a search ("MSID"), passed
// to it by id.
class IMDLSink {
 public:
  virtual ~IMDLSink() = default;
  virtual std::wstring GetDocName() = 0;
  virtual std::int32_t GetDocID() = 0;
  virtual std::vector<Citation> GetCitations() = 0;
};

// The desktop source is 0, the online library 1; the preference "Active
// Application" holds it, any value but 1 meaning the desktop application.
int GetActiveServerID();
void SetActiveServer(int serverID);
const wchar_t* GetActiveServerName();
const wchar_t* GetActiveServerPrefix();

// The count of commands in progress: the add-in's commands and the application's events
// that run one share it, so that no command starts inside another.
struct WDRecurseCheck {
  static int m_gRecurseLevel;
};

// The add-in's side of the events the application sends ("PING", "INCI",
// "GKBB", "MSID", "CSID", "NLBC", "OZSD", "SVER", "FBIB", ...). Commands are
// the add-in's; what the events carry is copied into them, so a command that
// runs later owns its values. Events of any process but the running
// application are refused.
class AddinEventHandler {
 public:
  struct Commands {
    std::function<void(std::vector<Citation>, std::vector<RetractedReference>)> insertCitations;
    std::function<void()> showBibliographySettings;
    std::function<void()> showPreferences;
    std::function<void()> importEmbeddedLibrary;
    std::function<void(std::vector<std::wstring>)> notifyChangedRecord;
    std::function<void()> notifyChangedStyles;
    std::function<void()> activateWord;
    std::function<bool()> isWordActive;
    std::function<void()> libraryChanged;
    std::function<void()> shuttingDown;
    std::function<void(FormatResult)> formatResult;
    std::function<void()> alertSound;
    // Whether insertions bring the word processor to the front (AutoBringToFront).
    std::function<bool()> autoBringToFront;
    // Tells the user why a deferred command failed; the driver's reporter when not set.
    std::function<void(const std::wstring&)> reportFailure;
  };
  // The process id of the running application; nullopt when it does not run.
  using Locator = std::function<std::optional<pid_t>()>;

  explicit AddinEventHandler(Commands commands, Locator locator = {});

  pf::ae::Status Handle(const pf::ae::Event& event, pf::ae::Event& reply);

  // A format request was sent: the next "FBIB" is taken.
  void ExpectFormatResult() { expectFormatResult_ = true; }
  // The word processor became active: a deferred command runs now. Its failure, which no
  // reply can carry any more, is reported to the user.
  void OnWordActivated();

  // A document sink the application may address by the returned id; the
  // application holds one reference until it sends "MSID" 0.
  std::int32_t PassSink(IMDLSink* sink);
  // The sink is going: its id resolves to nothing from now on.
  void RevokeSink(IMDLSink* sink);
  int ApplicationReferences(IMDLSink* sink) const;

  bool CommandRunning() const { return WDRecurseCheck::m_gRecurseLevel > 0; }
  bool HasDeferredCommand() const { return static_cast<bool>(deferred_); }

 private:
  bool FromApplication(const pf::ae::Event& event) const;
  // Runs a command under the re-entrancy guard; false when one runs already.
  bool Invoke(std::function<void()> command, bool activate, pf::ae::Event& reply);
  void DispatchClientSink(std::int32_t dispatchID, const pf::ae::Event& event,
                          pf::ae::Event& reply);
  void DispatchDocumentSink(const pf::ae::Event& event, pf::ae::Event& reply);
  void InsertCitations(const pf::ae::Event& event, pf::ae::Event& reply);
  void GetKeyBinding(const pf::ae::Event& event, pf::ae::Event& reply);

  Commands commands_;
  Locator locator_;
  bool expectFormatResult_ = false;
  std::function<void()> deferred_;
  std::vector<std::pair<IMDLSink*, int>> sinks_;
};

}  // namespace WT
