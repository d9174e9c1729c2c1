#pragma once

#include <string>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "formats/transfer/ITransferDetails.h"
#include "formats/wt/Citation.h"

namespace WT {

// The journal-matching command: signs in to the online account (asking again when the
// stored credentials are refused), sends the citations under a new request and opens the
// service's recommendation page.
class CVenuefit {
 public:
  CVenuefit();

  void DoVenuefit(const std::vector<Citation>& citations);
  // True when signed in, false when the user gave up; other failures are thrown.
  bool authenticate();
  // 0 when signed in, else the step's code.
  int authenticate_credentials(const std::wstring& user, const std::wstring& password);

  // The Word document's name, sent with the page's address.
  std::wstring m_title;

  // Called when the add-in unloads: the shared bag, and the token in it, go.
  static void Release();

 private:
  // One bag for every run while the add-in is loaded: its token is reused.
  static Ovalith::CBasePtr<Transfer::ITransferDetails> m_pDetails;
};

}  // namespace WT
