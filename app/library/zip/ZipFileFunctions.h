#pragma once

#include <ioapi.h>

#include <string>

// The file access that minizip gets from the archive classes: standard
// library streams with 64-bit positions, paths in UTF-8. Nothing is thrown
// through minizip's C code: a failed open leaves its message here, and the
// caller raises it once minizip has returned.
struct ZipFileContext {
  std::string displayPath;   // the archive as the user knows it, for messages
  std::string openError;     // set when the standard library could not open the file
  bool syncOnClose = false;  // flush written data to the disk before closing
};

void FillZipFileFunctions(zlib_filefunc64_def& functions, ZipFileContext& context);
