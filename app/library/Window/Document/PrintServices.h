#pragma once

#include <ostream>
#include <string>

#include "app/styles/Output/PrintStream.h"

// Running a data source into a file or a caller's stream in an output format. A standard
// exception (a file that cannot be opened, for one) is shown to the user and answers false;
// an engine error, already queued for the user by HVServices::FailOnError, passes on to the
// caller as its code.

// Formats 3, 5, 6, 7 and 9; false for any other.
bool PrintToStream(PrintStream::IDataSource& source, int format, const std::wstring& path);
// Formats 3 to 9; false for any other. The caller's stream is never closed.
bool PrintToFile(PrintStream::IDataSource& source, int format, std::ostream& out);
