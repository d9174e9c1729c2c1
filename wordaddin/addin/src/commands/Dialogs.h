#pragma once

namespace CocoaDialogs {

// The online library's sign-in dialog, and the HTTP proxy's for both online clients, ask the
// person through the add-in's windows while the add-in is loaded.
void InstallLoginDialog(bool install);

}  // namespace CocoaDialogs
