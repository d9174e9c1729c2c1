#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/wt/Citation.h"
#include "formats/wt/DocumentSpecs.h"
#include "formats/wt/FormatResult.h"
#include "mfc/CString.h"

// The add-in's dialogs as the commands run them. Each puts one question to the user agent
// (the person, or a script of answers) and answers the code of the button that ended it;
// 1001 is OK.
namespace CocoaDialogs {

// Searches the active reference source and offers what it finds; OK takes the chosen rows
// (the first when the answer names none: response 1001, or 2000 + row number from 1).
class CCitationSearchDlg {
 public:
  explicit CCitationSearchDlg(int groupCount) : groupCount_(groupCount) {}
  void SetSearchText(const CString& text) { search_ = text; }
  void SetDocumentSink(std::int32_t sinkID) { sinkID_ = sinkID; }
  int DoModal();
  const std::vector<WT::Citation>& Citations() const { return chosen_; }
  const std::vector<WT::RetractedReference>& RetractedReferences() const { return retracted_; }

 private:
  int groupCount_;
  CString search_;
  std::int32_t sinkID_ = -1;
  std::vector<WT::Citation> chosen_;
  std::vector<WT::RetractedReference> retracted_;
};

// Asks which reference a temporary citation means: OK with the references found for the
// search text, 133 Ignore, 132 Ignore All, anything else Cancel.
class CResolveUnformattedDlg {
 public:
  explicit CResolveUnformattedDlg(int groupCount) : groupCount_(groupCount) {}
  void SetSearchText(const CString& text) { search_ = text; }
  void SetContextText(const CString& text) { context_ = text; }
  void SetDocumentSink(std::int32_t sinkID) { sinkID_ = sinkID; }
  int DoModal();
  const std::vector<WT::Citation>& Citations() const { return chosen_; }

 private:
  int groupCount_;
  CString search_;
  CString context_;
  std::int32_t sinkID_ = -1;
  std::vector<WT::Citation> chosen_;
};

// The note's text: what the running command was given, else what the dialog shows.
class CEditNoteDlg {
 public:
  void SetText(const CString& text) { text_ = text; }
  const CString& Text() const { return text_; }
  int DoModal();

 private:
  CString text_;
};

// The bibliography settings of a document: the values are shown and given back as they are.
class CFormatBibliographyDlg {
 public:
  explicit CFormatBibliographyDlg(const CString& documentName) : document_(documentName) {}
  const CString& DocumentName() const { return document_; }
  int DoModal();

 private:
  CString document_;
};

// A question with OK and Cancel, for the dialogs whose values the commands keep.
int AskOKCancel(const std::string& nib, const std::string& message, long defaultResponse = 1001);

// Continue (1001) or Cancel.
class CFieldCodesContinueDlg {
 public:
  explicit CFieldCodesContinueDlg(unsigned messageID) : messageID_(messageID) {}
  int DoModal();

 private:
  unsigned messageID_;
};

// Save (1006), Don't Save (1007) or Cancel.
class CFieldCodesUnsavedDlg {
 public:
  int DoModal();
};

}  // namespace CocoaDialogs
