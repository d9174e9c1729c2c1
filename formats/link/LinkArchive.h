#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/link/LinkFormat.h"
#include "formats/link/PiecesFile.h"
#include "formats/link/VariantDescriptor.h"
#include "formats/wt/WTArchive.h"
#include "mfc/CArchive.h"
#include "mfc/CException.h"
#include "mfc/CMemFile.h"

// A value as the bytes of its archive, and back.
namespace WT::Link {

template <class T>
std::string ArchiveBytesOf(const T& value) {
  CMemFile file(1024);
  {
    CArchive ar(&file, CArchive::store, 4096);
    ar << value;
    ar.Close();
  }
  std::string out(static_cast<std::size_t>(file.GetLength()), '\0');
  file.SeekToBegin();
  if (!out.empty()) file.Read(out.data(), static_cast<unsigned>(out.size()));
  return out;
}

// A value's archive as a call's argument (ArchiveArgument of its bytes), written straight into
// the argument's pieces: a long document's request is not held whole beside them.
template <class T>
pf::ae::Descriptor ArchiveArgumentOf(const T& value) {
  PiecesWriter file(kArrayPieceBytes);
  {
    CArchive ar(&file, CArchive::store, 4096);
    ar << value;
    ar.Close();
  }
  return ArchivePiecesArgument(file.TakePieces());
}

// False, value partly read, when the file's bytes are not an archive of the type.
template <class T>
bool LoadArchiveFile(CFile& file, T& value) {
  try {
    CArchive ar(&file, CArchive::load, 4096);
    ar >> value;
    return true;
  } catch (MacMFC::CException* e) {
    e->Delete();
    return false;
  }
}

template <class T>
bool LoadArchiveBytes(std::string_view bytes, T& value) {
  // A file over the caller's bytes, not a copy of them: an archive that loads only reads.
  CMemFile file(reinterpret_cast<std::uint8_t*>(const_cast<char*>(bytes.data())),
                static_cast<unsigned>(bytes.size()));
  return LoadArchiveFile(file, value);
}

// The same of bytes in pieces, read where they are.
template <class T>
bool LoadArchivePieces(std::vector<std::string_view> pieces, T& value) {
  PiecesFile file(std::move(pieces));
  return LoadArchiveFile(file, value);
}

// A list of texts in the string-list form (a short count, then each text).
inline std::string StringListBytes(const std::vector<CString>& list) {
  CMemFile file(1024);
  {
    CArchive ar(&file, CArchive::store, 4096);
    StoreStringList(ar, list);
    ar.Close();
  }
  std::string out(static_cast<std::size_t>(file.GetLength()), '\0');
  file.SeekToBegin();
  if (!out.empty()) file.Read(out.data(), static_cast<unsigned>(out.size()));
  return out;
}

inline bool LoadStringListBytes(std::string_view bytes, std::vector<CString>& list) {
  std::string copy(bytes);
  CMemFile file(reinterpret_cast<std::uint8_t*>(copy.data()), static_cast<unsigned>(copy.size()));
  try {
    CArchive ar(&file, CArchive::load, 4096);
    LoadStringList(ar, list);
    return true;
  } catch (MacMFC::CException* e) {
    e->Delete();
    return false;
  }
}

}  // namespace WT::Link
