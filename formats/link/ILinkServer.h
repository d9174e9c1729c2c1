#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/wt/Citation.h"
#include "formats/wt/DocumentSpecs.h"
#include "formats/wt/FormatResult.h"
#include "formats/wt/FormatSpec.h"
#include "formats/wt/HotKey.h"
#include "formats/wt/SearchSpec.h"
#include "foundation/Common/CStyledString.h"
#include "mfc/CString.h"

namespace WT::Link {

// The add-in's document that came with a search or a resolve: the application may ask
// it back over the link while it serves that call. Each answer is nullopt when the
// add-in could not give one.
class IDocumentSink {
 public:
  virtual ~IDocumentSink() = default;
  virtual std::optional<std::wstring> GetDocName() = 0;
  virtual std::optional<std::int32_t> GetDocID() = 0;
  // The document's citations that carry their record, in document order.
  virtual std::optional<std::vector<Citation>> GetCitations() = 0;
};

// What the application offers the add-in: LinkServer turns the add-in's calls
// into these and their answers into replies. Record sets are named by ids the
// implementation hands out; the add-in releases each one once.
class ILinkServer {
 public:
  virtual ~ILinkServer() = default;

  virtual bool CanService() = 0;
  virtual std::vector<CString> GetLibList() = 0;
  virtual CString GetDefaultLibraryFolder() = 0;
  virtual void OpenLibrary(const CString& path) = 0;
  // The id of the result set; nullopt when the search found nothing or failed.
  virtual std::optional<std::uint64_t> SearchLibrary(const SearchSpec& search,
                                                     std::int32_t sinkID) = 0;
  // Fills the citation from its temporary text; false when no record matches.
  virtual bool ResolveUnformatted(const CString& text, Citation& citation, std::int32_t sinkID,
                                  bool flag) = 0;
  virtual FormatResult FormatBibliography(const FormatSpec& spec) = 0;
  virtual std::vector<CStyledString> GetRecordPreview(const CString& text) = 0;

  // Opens the cited records in the application for editing.
  virtual void EditRefs(const std::vector<Citation>& /*citations*/) {}
  // The records selected in the application, as citations.
  virtual std::vector<Citation> GetSelectedRefs() { return {}; }
  virtual void Help(std::int32_t /*topic*/) {}
  virtual bool ValidateStyle(const CString& /*name*/) { return false; }
  // Whether a pair of temporary-citation delimiters is acceptable.
  virtual bool ValidateDelimiterPrefs(const CString& /*open*/, const CString& /*close*/) {
    return false;
  }
  virtual void SetDelimiterPrefs(const CString& /*open*/, const CString& /*close*/) {}
  // Where the styles come from, every style's name and, at the same index, its category.
  struct StyleList {
    CString folder;
    std::vector<CString> names;
    std::vector<CString> categories;
  };
  virtual StyleList GetFullStyleList() { return {}; }
  virtual void AddStyleToFavorites(const CString& /*name*/) {}
  // Copies the citations' records into a library: mode 1 a new library at path, 2 an
  // open library, 3 a library file. False when nothing could be copied.
  virtual bool ImportCitations(std::int32_t /*mode*/, const CString& /*path*/,
                               const std::vector<Citation>& /*citations*/,
                               ImportResult& /*result*/) {
    return false;
  }
  // The reference types and their fields, as the reference-type table's XML.
  virtual CString GetRefTypes() { return {}; }
  // How the named output style lays out figures and tables; false when unknown.
  virtual bool GetFigureLayout(const CString& /*style*/, FigureLayoutSpec& /*layout*/) {
    return false;
  }
  // The cited records whose library copy changed since they were cited.
  virtual void FindUpdates(const std::vector<Citation>& /*citations*/) {}

  virtual std::int32_t GetCount(std::uint64_t set) = 0;
  virtual std::vector<RecordSetRow> GetRange(std::uint64_t set, std::int32_t first,
                                             std::int32_t last) = 0;
  virtual std::optional<Citation> GetCitation(std::uint64_t set, RecordID id) = 0;
  virtual CString GetDatabase(std::uint64_t set, RecordID id) = 0;
  // Orders the set by a display column.
  virtual void Sort(std::uint64_t /*set*/, std::int16_t /*column*/, bool /*ascending*/) {}
  // The record's preview lines, alternately a label and a value.
  virtual std::vector<CStyledString> GetPreview(std::uint64_t /*set*/, RecordID /*id*/) {
    return {};
  }
  // The first row from `row` on whose column starts with the text; -1 when none.
  virtual std::int32_t Find(std::uint64_t /*set*/, std::int32_t /*row*/, std::int32_t /*column*/,
                            const CString& /*text*/) {
    return -1;
  }
  // A figure row's figure: its XML, image path, caption and kind; nullopt when none.
  virtual std::optional<Figure> GetFigure(std::uint64_t /*set*/, RecordID /*id*/) {
    return std::nullopt;
  }
  // Non-zero when a row of the set is retracted.
  virtual std::int32_t HasRetractedRecords(std::uint64_t /*set*/) { return 0; }
  virtual RetractionInfo GetRetractionInfo(std::uint64_t /*set*/, RecordID /*id*/) { return {}; }
  virtual void ReleaseRecordSet(std::uint64_t set) = 0;

  // The add-in's notices (documents closed, preferences and key bindings changed).
  virtual void OnDocumentClosed(std::int32_t /*documentID*/) {}
  virtual void OnApplicationChanged() {}
  virtual void OnChangePrefs() {}
  // The add-in's key bindings of the commands the application offers in its menu.
  virtual void OnChangeSandboxedPrefs(const HotKeys& /*keys*/) {}

  // The document that came with the call being served; null outside a search or a
  // resolve, or when the add-in passed none.
  IDocumentSink* CurrentDocument() const { return document_; }
  void SetCurrentDocument(IDocumentSink* document) { document_ = document; }

 private:
  IDocumentSink* document_ = nullptr;
};

}  // namespace WT::Link
