#pragma once

#include "app/sync/Window/AccountDialog.h"

// Asks whether to activate sync for the library.
class SyncActivationDlg : public AccountDialog {
 public:
  SyncActivationDlg() : AccountDialog(pf::String(u"Sync")) {}
};
