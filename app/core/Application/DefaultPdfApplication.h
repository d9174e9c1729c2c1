#pragma once

#include "pf/String.h"

// The name of the desktop's application for PDF files ("Preview" when none is set).
pf::String DefaultPDFApplicationName();
