#pragma once

// The transfer bag lives with the web calls; this name stays for the controllers that
// read bags.
#include "formats/transfer/ITransferDetails.h"
