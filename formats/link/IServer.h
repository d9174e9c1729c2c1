#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "formats/wt/Citation.h"
#include "formats/wt/DocumentSpecs.h"
#include "formats/wt/FormatResult.h"
#include "formats/wt/FormatSpec.h"
#include "formats/wt/SearchSpec.h"
#include "foundation/Common/CStyledString.h"
#include "mfc/CString.h"

namespace WT {

// A search result of a reference source, row by row.
class IRecordSet {
 public:
  virtual ~IRecordSet() = default;
  virtual std::int32_t GetCount() = 0;
  virtual std::vector<RecordSetRow> GetRange(std::int32_t first, std::int32_t last) = 0;
  virtual Citation GetCitation(RecordID id) = 0;
  // The record's preview: a label and a value, one pair after the other; none when the
  // source offers none.
  virtual std::vector<CStyledString> GetPreview(RecordID /*id*/) { return {}; }
  // The figure of a row of a figure search (search kind 1); an empty one when the source
  // offers none.
  virtual Figure GetFigure(RecordID /*id*/) { return {}; }
  // One row by its place.
  virtual RecordSetRow GetRow(std::int32_t row) {
    const std::vector<RecordSetRow> rows = GetRange(row, row);
    return rows.empty() ? RecordSetRow{} : rows.front();
  }
  // Puts the rows in the order of a column (the row's text of that index), as the source
  // sorts it; nothing where the source keeps one order.
  virtual void Sort(std::int32_t /*column*/, bool /*ascending*/) {}
  // The first row from `row` on whose column does not sort before the text; -1 when the
  // source cannot tell.
  virtual std::int32_t Find(std::int32_t /*row*/, std::int32_t /*column*/,
                            const CString& /*text*/) {
    return -1;
  }
  // The name of the library the record comes from; empty when the source does not say.
  virtual CString GetDatabase(RecordID /*id*/) { return {}; }
  // Whether any record of the set is retracted, and a retracted record's notice.
  virtual std::int32_t HasRetractedRecords() { return 0; }
  virtual RetractionInfo GetRetractionInfo(RecordID /*id*/) { return {}; }
};

// The add-in's reference source: the desktop application (WTServer) or the online library.
// The commands set the factory of the active source; without one, the desktop application
// serves while it is the active source. A source answers only what it offers: the others
// keep the neutral answers below.
class IServer {
 public:
  virtual ~IServer() = default;

  // Whether the source knows an output style of that name.
  virtual bool ValidateStyle(const CString& name) = 0;
  // The source's current output style.
  virtual CString GetCurrentStyle() = 0;

  // Makes sure the source can be reached; CUserException* (reported) when not.
  virtual void Connect() {}
  virtual bool CanService() { return false; }
  virtual std::vector<CString> GetLibList() { return {}; }
  virtual CString GetDefaultLibraryFolder() { return {}; }
  virtual void OpenLibrary(const CString& /*path*/) {}
  // Null when nothing was found. The document sink's id lets the source ask about the
  // document while it searches (-1: none).
  virtual std::unique_ptr<IRecordSet> Search(const SearchSpec& /*search*/,
                                             std::int32_t /*sinkID*/) {
    return nullptr;
  }
  // True when the text names exactly one reference; the citation is filled in from it.
  virtual bool ResolveUnformatted(const CString& /*text*/, Citation& /*citation*/,
                                  std::int32_t /*sinkID*/, bool /*flag*/) {
    return false;
  }
  // The desktop source answers later with an event; the online source within the call.
  virtual void FormatBibliography(const FormatSpec& /*spec*/) {}
  // Whether the answer to FormatBibliography comes later, as an event.
  virtual bool AnswersLater() const { return false; }
  virtual void EditRefs(const std::vector<Citation>& /*citations*/) {}
  virtual std::vector<Citation> GetSelectedRefs() { return {}; }
  virtual void Help(std::int32_t /*topic*/) {}
  virtual void SetDelimiterPrefs(const CString& /*open*/, const CString& /*close*/) {}
  virtual void GetStyleList(std::vector<CString>& names) { names.clear(); }
  virtual void ActivateApp() {}
  virtual std::vector<CStyledString> GetRecordPreview(const CString& /*text*/) { return {}; }
  // Whether the two texts may open and close temporary citations.
  virtual bool ValidateDelimiterPrefs(const CString& open, const CString& close) {
    return open.GetLength() == 1 && close.GetLength() == 1 && open != close;
  }
  // Every output style the source offers with its category, and where they come from (its
  // description); and a style made a favourite (it is offered first from now on).
  virtual void GetFullStyleList(CString& source, std::vector<CString>& names,
                                std::vector<CString>& categories) {
    source = CString();
    names.clear();
    categories.clear();
  }
  virtual void AddStyleToFavorites(const CString& /*name*/) {}
  // Whether the source lays out figures and finds them (search kind 1), and whether it
  // takes a document's embedded records into a library: commands that need either stay
  // disabled with a source that does not.
  virtual bool ServesFigures() const { return false; }
  virtual bool ImportsCitations() const { return false; }
  // How the named output style lays out figures and tables; false when unknown.
  virtual bool GetFigureLayout(const CString& /*style*/, FigureLayoutSpec& /*layout*/) {
    return false;
  }
  // Copies the citations' records into a library (the export dialog gives the import type
  // and the library's path); the result, when one is passed, gets each citation's new record
  // data and the library keys. False when the source refused.
  virtual bool ImportCitations(std::int32_t /*mode*/, const CString& /*path*/,
                               const std::vector<Citation>& /*citations*/,
                               ImportResult* /*result*/) {
    return false;
  }

  using Factory = std::function<std::unique_ptr<IServer>()>;
  // A new instance of the active source; null when none can serve.
  static std::unique_ptr<IServer> CreateInstance();
  // Null restores the default.
  static void SetFactory(Factory factory);
  // The factory installed last; empty when the default serves.
  static Factory CurrentFactory();
};

// The desktop source's factory: a new WTServer.
std::unique_ptr<IServer> CreateServer_OZ();

}  // namespace WT
