#pragma once

// The transfer bag lives with the web calls; this name stays for the controllers that
// read bags.
#include "app/sync/RecordTransfer/ITransferDetails.h"
