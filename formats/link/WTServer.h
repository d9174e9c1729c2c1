#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "formats/link/CAEDispatchDriver.h"
#include "formats/link/IServer.h"
#include "formats/wt/Citation.h"
#include "formats/wt/DocumentSpecs.h"
#include "formats/wt/FormatResult.h"
#include "formats/wt/FormatSpec.h"
#include "formats/wt/HotKey.h"
#include "formats/wt/SearchSpec.h"
#include "foundation/Common/CStyledString.h"
#include "mfc/CString.h"

namespace WT {

// A search result of the application, addressed by the id the application
// gave it; released on the application's side when this goes.
class WTRecordSet : public IRecordSet {
 public:
  WTRecordSet(std::uint64_t remoteID, pid_t peer);

  std::int32_t GetCount() override;
  RecordSetRow GetRow(std::int32_t row) override;
  std::vector<RecordSetRow> GetRange(std::int32_t first, std::int32_t last) override;
  void Sort(std::int32_t column, bool ascending) override;
  Citation GetCitation(RecordID id) override;
  CString GetDatabase(RecordID id) override;
  std::vector<CStyledString> GetPreview(RecordID id) override;
  // The first row from `row` on whose column starts with the text; -1 when none.
  std::int32_t Find(std::int32_t row, std::int32_t column, const CString& text) override;
  // CArchiveException* (bad schema) when the application sends fewer than three lines.
  Figure GetFigure(RecordID id) override;
  // Asked once; the answer is kept.
  std::int32_t HasRetractedRecords() override;
  RetractionInfo GetRetractionInfo(RecordID id) override;

 private:
  Link::CAEDispatchDriver driver_;
  std::int32_t hasRetracted_ = -1;
};

// Installs the handler of the formatted bibliography ("FBIB") that a format request
// answers later; the loaded add-in sets it, null removes it.
void SetFormatBibliographyHandlerInstaller(std::function<void()> install);

// The desktop application as the add-in's reference source. Calls that find
// the application not running report it and end with CUserException*.
class WTServer : public IServer {
 public:
  WTServer();

  // Makes sure the application runs; CUserException* (reported) when not.
  void Connect() override;
  bool CanService() override;
  std::vector<CString> GetLibList() override;
  CString GetDefaultLibraryFolder() override;
  void OpenLibrary(const CString& path) override;
  // Null when nothing was found.
  std::unique_ptr<WTRecordSet> SearchLibrary(const SearchSpec& search, std::int32_t sinkID);
  std::unique_ptr<IRecordSet> Search(const SearchSpec& search, std::int32_t sinkID) override {
    return SearchLibrary(search, sinkID);
  }
  bool AnswersLater() const override { return true; }
  // The citation is filled in from the application's record.
  bool ResolveUnformatted(const CString& text, Citation& citation, std::int32_t sinkID,
                          bool flag) override;
  // The result arrives later as the event "FBIB".
  void FormatBibliography(const FormatSpec& spec) override;
  std::vector<CStyledString> GetRecordPreview(const CString& text) override;
  // Opens the cited records in the application, which then comes to the front.
  void EditRefs(const std::vector<Citation>& citations) override;
  std::vector<Citation> GetSelectedRefs() override;
  // Brings the application to the front, then shows the help topic.
  void Help(std::int32_t topic) override;
  bool ValidateStyle(const CString& name) override;
  bool ValidateDelimiterPrefs(const CString& open, const CString& close) override;
  // Stored in the add-in's own temporary-citation preferences, then told to the application.
  void SetDelimiterPrefs(const CString& open, const CString& close) override;
  // Where the styles come from, their names and, at the same indexes, their categories.
  void GetFullStyleList(CString& folder, std::vector<CString>& names,
                        std::vector<CString>& categories) override;
  void AddStyleToFavorites(const CString& name) override;
  // The result is read only when one is passed and the application succeeded.
  bool ServesFigures() const override { return true; }
  bool ImportsCitations() const override { return true; }
  bool ImportCitations(std::int32_t mode, const CString& path,
                       const std::vector<Citation>& citations, ImportResult* result) override;
  CString GetRefTypes();
  bool GetFigureLayout(const CString& style, FigureLayoutSpec& layout) override;
  void FindUpdates(const std::vector<Citation>& citations);
  // Brings the running application to the front; nothing when it does not run.
  void ActivateApp() override;
  // Read from the application's preferences, without a call: its favourite styles (the
  // built-in ones when it holds none) and its current style ("Annotated" when none),
  // without their ".ozs".
  void GetStyleList(std::vector<CString>& names) override;
  CString GetCurrentStyle() override;

 private:
  std::optional<pf::ae::Event> Call(std::int32_t dispatchID, std::vector<pf::ae::Descriptor> args);

  Link::CAEDispatchDriver driver_;
};

// The add-in's notices to the application, sent without waiting for an answer. Made
// for one notice only while the desktop application is the active source and runs.
class IServerSinkImp {
 public:
  static std::unique_ptr<IServerSinkImp> GetActiveInstance();

  void OnChangePrefs();
  void OnDocumentClosed(std::int32_t documentID);
  // Asks the application to quit (the quit event).
  void OnRequestExit();
  void OnApplicationChanged();
  void OnChangeSandboxedPrefs(const HotKeys& keys);

 private:
  IServerSinkImp();
  // A refusal the user has been told about ends the notice quietly.
  void Send(std::int32_t dispatchID, const std::vector<pf::ae::Descriptor>& args);

  Link::CAEDispatchDriver driver_;
};

}  // namespace WT
