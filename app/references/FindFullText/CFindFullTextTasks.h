#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "HVServices/IRecordList.h"
#include "app/references/FindFullText/FullTextUrl.h"

class CStyledString;
class OZRecord;

// Where Find Full Text hands a library's results and asks about its batch: the library
// window's record sink. The scheduler never owns a sink; a sink cancels its tasks before it
// goes.
class IFindFullTextRecSink {
 public:
  // While true, the sink's searches wait.
  virtual bool IsPaused() = 0;
  // Fills the record and its query text; false when the record can no longer be had.
  virtual bool OnGetRec(const std::string& recordId, OZRecord& record, std::string& queryText) = 0;
  // Attaches a found full text under fileName (nothing with alreadyAttached, which only
  // counts the record as found); true when the record has its full text.
  virtual bool OnAttachFile(const std::string& recordId, const std::wstring& fileName,
                            const std::wstring& url, const char* data, long length,
                            bool alreadyAttached) = 0;
  virtual bool OnAttachUrl(const std::string& recordId, const std::wstring& url) = 0;
  virtual void OnNotFound(const std::string& recordId) = 0;
  virtual void OnRecComplete(const std::string& recordId, bool flag) = 0;
  // The sink's last queued reference finished (never after a cancel).
  virtual void OnComplete() = 0;

 protected:
  ~IFindFullTextRecSink() = default;
};

namespace HVServices {
class IFindFullTextCallback;
}

// A Find Full Text session the engine started: its own choice of services, resolver, sign-in
// address and web server, and the callback told when the session ends. Without a session the
// user's preferences and the site settings decide.
class CFFTSessionSettings {
 public:
  // A session's text setting; unset ones fall back to the preferences.
  struct StringSetting {
    bool unset = false;
    std::wstring value;
  };
  // Service bits of searchServices and searchServicesMask.
  enum : unsigned long { kOrvikLinks = 1, kDOI = 2, kPubMed = 4, kOpenURL = 8 };
  // testMode bits.
  enum : unsigned long { kSuppressConfirmation = 1, kMultiplePdfs = 2, kResultToCallback = 4 };

  CFFTSessionSettings() { Reset(); }
  ~CFFTSessionSettings();
  CFFTSessionSettings(const CFFTSessionSettings&) = delete;
  CFFTSessionSettings& operator=(const CFFTSessionSettings&) = delete;

  // False when a session exists already. Null texts leave their settings unset; texts are
  // UTF-8.
  bool StartSession(const char* openURLResolver, const char* authenticationURL,
                    const char* ozWebServer, unsigned long searchServices,
                    unsigned long searchServicesMask, HVServices::IFindFullTextCallback* callback,
                    unsigned long testMode);
  void Reset();
  // The session's searches are over: it ends at the next idle step with this result text.
  void SetSessionComplete(std::string result);
  void CheckEndSession(std::int32_t code);
  // Tells the callback (the result text only in test mode) after forgetting the session.
  void EndSession(std::int32_t code);

  bool SessionExists() const { return m_exists; }
  bool SessionComplete() const { return m_complete; }

  // Each answers whether the text is non-empty.
  bool GetOpenURLResolver(std::wstring& out) const;
  bool GetAuthenticationUrl(std::wstring& out) const;
  bool GetOZWebServer(std::wstring& out) const;
  static bool GetEnableLogs();
  static bool GetInputLogsPath(std::wstring& out);

  bool IsOrvikLinksEnabled() const { return serviceOn(kOrvikLinks); }
  bool IsDOIEnabled() const { return serviceOn(kDOI); }
  bool IsPubMedEnabled() const { return serviceOn(kPubMed); }
  bool IsOpenURLEnabled() const { return serviceOn(kOpenURL); }
  bool SuppressConfirmationDlg() const { return m_exists && (testMode & kSuppressConfirmation); }
  bool PermitMultiplePDFs() const { return m_exists && (testMode & kMultiplePdfs); }
  // Whether the session's end hands its statistics to the callback.
  bool WantsResult() const { return m_exists && (testMode & kResultToCallback); }

  unsigned long searchServices = 0;
  unsigned long searchServicesMask = 0xFFFFFFFF;
  unsigned long testMode = 0;

 private:
  bool serviceOn(unsigned long bit) const;
  bool sessionValue(const StringSetting& setting, std::wstring& out) const;

  bool m_exists = false;
  bool m_complete = false;
  std::string m_result;
  StringSetting m_openURLResolver;
  StringSetting m_authenticationUrl;
  StringSetting m_webServer;
  HVServices::IFindFullTextCallback* m_callback = nullptr;  // one reference held
};

// Find Full Text's scheduler, one per process: the references waiting for a search, per
// sink; at most four searches at a time, stepped from the idle loop; the queue's limit,
// whether the command may be offered, the sign-in, and the writing of what a search found
// into a reference's fields. When the first references come, an initialisation task learns
// the links service's endpoint and signatures from the web server and the rules load. A session the
// engine started ends once its last search has finished, at the next idle step.
class CFindFullTextTasks {
 public:
  static CFFTSessionSettings& GetSessionSettings();
  // Starts a session of the engine's: false when one exists already.
  static bool StartFindFullTextSession(const char* openURLResolver, const char* authenticationURL,
                                       const char* ozWebServer, unsigned long searchServices,
                                       unsigned long searchServicesMask,
                                       HVServices::IFindFullTextCallback* callback,
                                       unsigned long testMode);

  // Ends a session that has nothing to search at the next idle step.
  static void EndSessionWhenIdle();
  // Queues the list's references for the sink; a position the list cannot name is skipped.
  static void AddRecords(IFindFullTextRecSink* sink, HVServices::IRecordList* records);
  static void AddRecordIds(IFindFullTextRecSink* sink, const std::vector<std::string>& ids);
  // Drops the sink's queued references (every sink's for null); the sink is not told.
  static void CancelTasksForSink(IFindFullTextRecSink* sink);
  static bool HaveTasksForSink(IFindFullTextRecSink* sink);
  // The sink's queued record ids, oldest first.
  static std::vector<std::string> QueuedRecords(IFindFullTextRecSink* sink);
  // The session's OpenURL resolver when the active rules do not exclude its host.
  static bool CanUseOpenURLResolver(std::wstring& resolver);
  // The links a search tried in vain, and a link it left out for its host: each search's
  // statistics keep them; the scheduler gathers nothing across searches.
  static void InsertFailedLinksStats(const FullTextUrlList&) {}
  static void InsertExcludedLinksStats(const FullTextUrl&) {}
  // Searches running now (at most four).
  static std::size_t ActiveTaskCount();
  // "Author-Year-Title.pdf" of a record, safe as a file name.
  static std::wstring MakeFilenameFromRec(const OZRecord& record);
  // Tests pace the domains on a clock of their own, and start again from nothing.
  static void SetDomainAccessClock(std::function<double()> clock);
  static void ResetForTesting();
  // The web server asked for the links service instead of the settings' one.
  static void SetWebServerForTesting(std::wstring server);

  // The initialisation task's end: the links endpoint learnt at the web server (empty when
  // none) and the signatures text it sent; the rules load from the override file, that text
  // or the shipped copy. Without an endpoint the user is told: that the network could not
  // be reached (unreachable says why), else that the web server has no links service.
  static void SetEndpointAndSignatures(const std::wstring& webServer, const std::string& endpoint,
                                       const std::string& signatures,
                                       const std::wstring& unreachable = {});
  static const std::string& LinksEndpoint();

  // The preference "FindFullTextMaxRecords"; 250 when it is 0 or less.
  static std::int64_t GetMaxRecordLimit();
  // By how many references n more would pass the limit; 0 when they fit.
  static std::int64_t WillExceedMaxRecordLimit(std::int64_t n);

  // No session of the engine runs and a search method is switched on (an OpenURL
  // resolver counts only when one is set).
  static bool CanUseFindFullText();
  // A sign-in address is set ("FindFullTextAuthenticateUrl").
  static bool CanUseAuthenticate();
  // Signs in when an address is set: true when there is nothing to sign in to or the
  // sign-in went through.
  static bool Authenticate(bool cancelButton);
  // As Authenticate, but true at once after a sign-in of this run.
  static bool CheckAuthentication(bool cancelButton);
  // The sign-in dialog for an address (with or without Cancel): true when the user signed
  // in. Without one installed nobody can sign in, and a search that needs it does not start.
  using LoginDialog = std::function<bool(const std::wstring& url, bool cancelButton)>;
  static LoginDialog& loginDialog();

  // Adds a URL on a line of its own to a URL field (33): nothing for an empty URL, nor when
  // skip is set and a whole line already holds it; true when the text changed. A line feed
  // ends the text's last line only where lineFeedEndsLine is set (a text view's text).
  static bool UpdateUrlField(std::wstring& text, const std::wstring& url, bool skipIfPresent,
                             bool lineFeedEndsLine = false);
  static bool UpdateUrlField(CStyledString& text, const std::wstring& url, bool skipIfPresent);
  static bool UpdateUrlField(OZRecord& record, const std::wstring& url, bool skipIfPresent);
  // Puts the downloaded file's name first in the record's full-text download field (70),
  // in place of the first line there.
  static void UpdateFulltextDownloadField(OZRecord& record, const std::wstring& path);
  // Whether a whole line of the text is the URL.
  static bool AlreadyHasUrl(const std::wstring& text, const std::wstring& url);
};
