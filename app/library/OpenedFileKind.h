#pragma once

#include <cstdint>
#include <filesystem>

#include "pf/String.h"

// What a file the user opens, drops on the program or hands over from another program is,
// told once so that each way in routes it the same. Where a file could be of two kinds (its
// extension names one, its type code another), the kind listed first is the one it is.
enum class OpenedFileKind {
  kConnection,  // content files, which go to their editors
  kFilter,
  kStyle,
  kSpotlightRecord,  // a record file of the desktop search ("Name.123.qs1")
  kCompressedLibrary,
  kLibraryPackage,  // a folder holding a library
  kTeamLibrary,
  kLibrary,
  kPackage,  // another folder that the desktop shows as one file
  kPdf,
  kOther,  // anything else, the empty path too: imported into a library
};

// The extension and the type code that tell a kind of file by its name or its type (the
// type code empty: none); each kind up to kLibrary has one.
struct OpenedFileType {
  OpenedFileKind kind;
  const char* extension;
  const char* typeCode;
  std::uint32_t typeCodeValue;  // 0: none
};
const OpenedFileType& OpenedFileTypeOf(OpenedFileKind kind);

// The kind of the file at path: by its extension in any case or the type code read from
// the file, a package by its extension when it is a folder. The file is looked at once.
OpenedFileKind KindOfOpenedFile(const pf::String& path);

// A library's file by its name alone ("Name.ozk", any case): the entries of a package.
bool IsLibraryFileName(const pf::String& name);

// A PDF file: a file (no folder) whose type code or extension (any case) says PDF.
bool IsPdfFile(const std::filesystem::path& path);
