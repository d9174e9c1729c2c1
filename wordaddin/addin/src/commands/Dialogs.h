#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "formats/wt/Citation.h"
#include "formats/wt/DocumentSpecs.h"
#include "formats/wt/FormatResult.h"
#include "formats/wt/UnformattedSpec.h"
#include "mfc/CString.h"

// The add-in's dialogs as the commands run them. Each puts one question to the user agent
// (the person, or a script of answers) and answers the code of the button that ended it;
// 1001 is OK.
namespace CocoaDialogs {

// Selects a row of a list (kSelectRowResponse + row number from 1).
constexpr long kSelectRowResponse = 3000;

// A dialog of named values: each is shown as a "name=value" line; what the person changes
// comes back as the command's text, "name=value" pairs joined by ";". A value the text does
// not name stays as shown. OK is 1001.
class CValuesDlg {
 public:
  CValuesDlg(std::string nib, std::string title, long defaultResponse)
      : nib_(std::move(nib)), title_(std::move(title)), defaultResponse_(defaultResponse) {}
  void SetValue(const std::wstring& name, const std::wstring& value);
  std::wstring Value(const std::wstring& name) const;
  // The value as a whole number, or fallback when it is none.
  int Number(const std::wstring& name, int fallback) const;
  int DoModal();

 private:
  std::string nib_;
  std::string title_;
  long defaultResponse_;
  std::vector<std::pair<std::wstring, std::wstring>> values_;
};

// A question with OK and Cancel, for the dialogs whose values the commands keep.
int AskOKCancel(const std::string& nib, const std::string& message, long defaultResponse = 1001);

// The online library's sign-in dialog, and the HTTP proxy's for both online clients, ask the
// person through the add-in's dialogs while the add-in is loaded.
void InstallLoginDialog(bool install);

}  // namespace CocoaDialogs
