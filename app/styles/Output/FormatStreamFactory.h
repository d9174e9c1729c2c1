#pragma once

#include <memory>

#include "app/styles/Output/CFormatStream.h"

// The stream that writes an output format (PrintStream::OutputFormat, 3 to 9); nothing for
// another code.
std::unique_ptr<CFileBasedStream> CreateFormatStream(int format);
