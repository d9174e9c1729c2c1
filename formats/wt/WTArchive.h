#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "formats/wt/Citation.h"
#include "formats/wt/DocumentSpecs.h"
#include "formats/wt/FormatResult.h"
#include "formats/wt/FormatSpec.h"
#include "formats/wt/HotKey.h"
#include "formats/wt/RecordKey.h"
#include "formats/wt/SearchSpec.h"
#include "foundation/Common/CStyledStringArchive.h"
#include "mfc/CArchive.h"
#include "mfc/CArchiveException.h"

// The binary form of the WT values: the link's wire format, which the
// application's side reads and writes byte for byte. Little-endian, no header,
// no tags: a value is known only by where the reader expects it.
//
//   int, flag        4 bytes
//   UTF-8 string     int32 byte count, the bytes
//   wide string      int32 character count, one 32-bit code point each
//   vector, set      int32 count, the elements (a set in ascending order)
//   map              int32 count, then key and value of each pair in key order
//   string list      the CStringArray form: WriteCount, then each CString
//
// Loading never trusts a count: a negative one, or one larger than the bytes
// left, is the end of data (CArchiveException cause 3) before anything is
// allocated; containers grow only with the elements actually read. Loading
// a container replaces its contents. A value partly loaded when the exception
// comes keeps what was read.
namespace WT {

// The bytes left to read in a loading archive.
std::uint64_t ArchiveBytesLeft(CArchive& archive);
// Reads an int32 count of items of at least minBytes each, refused (cause 3)
// when negative or when the data left cannot hold them.
std::uint32_t ReadBoundedCount(CArchive& archive, std::uint32_t minBytes);

// UTF-8 strings and wide strings.
void StoreUtf8(CArchive& archive, const std::string& text);
void LoadUtf8(CArchive& archive, std::string& text);
void StoreWide(CArchive& archive, const std::wstring& text);
void LoadWide(CArchive& archive, std::wstring& text);
// The CStringArray form.
void StoreStringList(CArchive& archive, const std::vector<CString>& list);
void LoadStringList(CArchive& archive, std::vector<CString>& list);

}  // namespace WT

CArchive& operator<<(CArchive& ar, const std::string& text);
CArchive& operator>>(CArchive& ar, std::string& text);
CArchive& operator<<(CArchive& ar, const std::wstring& text);
CArchive& operator>>(CArchive& ar, std::wstring& text);

CArchive& operator<<(CArchive& ar, const WT::Citation& value);
CArchive& operator>>(CArchive& ar, WT::Citation& value);
CArchive& operator<<(CArchive& ar, const WT::FormattedCitation& value);
CArchive& operator>>(CArchive& ar, WT::FormattedCitation& value);
CArchive& operator<<(CArchive& ar, const WT::FormatSpec& value);
CArchive& operator>>(CArchive& ar, WT::FormatSpec& value);
CArchive& operator<<(CArchive& ar, const WT::RecordKey& value);
CArchive& operator>>(CArchive& ar, WT::RecordKey& value);
CArchive& operator<<(CArchive& ar, const WT::RecordID& value);
CArchive& operator>>(CArchive& ar, WT::RecordID& value);
CArchive& operator<<(CArchive& ar, const WT::RecordSetRow& value);
CArchive& operator>>(CArchive& ar, WT::RecordSetRow& value);
CArchive& operator<<(CArchive& ar, const WT::SearchSpec& value);
CArchive& operator>>(CArchive& ar, WT::SearchSpec& value);
CArchive& operator<<(CArchive& ar, const WT::ReferenceGroup& value);
CArchive& operator>>(CArchive& ar, WT::ReferenceGroup& value);
CArchive& operator<<(CArchive& ar, const WT::RetractionInfo& value);
CArchive& operator>>(CArchive& ar, WT::RetractionInfo& value);
CArchive& operator<<(CArchive& ar, const WT::RetractedReference& value);
CArchive& operator>>(CArchive& ar, WT::RetractedReference& value);
CArchive& operator<<(CArchive& ar, const WT::LibraryKeyItem& value);
CArchive& operator>>(CArchive& ar, WT::LibraryKeyItem& value);
CArchive& operator<<(CArchive& ar, const WT::HyperlinkItem& value);
CArchive& operator>>(CArchive& ar, WT::HyperlinkItem& value);
CArchive& operator<<(CArchive& ar, const WT::FormattedCitationResult& value);
CArchive& operator>>(CArchive& ar, WT::FormattedCitationResult& value);
CArchive& operator<<(CArchive& ar, const WT::RefListItem& value);
CArchive& operator>>(CArchive& ar, WT::RefListItem& value);
CArchive& operator<<(CArchive& ar, const WT::GroupedRefListHeading& value);
CArchive& operator>>(CArchive& ar, WT::GroupedRefListHeading& value);
CArchive& operator<<(CArchive& ar, const WT::GroupedRefListItem& value);
CArchive& operator>>(CArchive& ar, WT::GroupedRefListItem& value);
CArchive& operator<<(CArchive& ar, const WT::FormatResult& value);
CArchive& operator>>(CArchive& ar, WT::FormatResult& value);
CArchive& operator<<(CArchive& ar, const WT::FigureLayoutSpec& value);
CArchive& operator>>(CArchive& ar, WT::FigureLayoutSpec& value);
CArchive& operator<<(CArchive& ar, const WT::ImportResult& value);
CArchive& operator>>(CArchive& ar, WT::ImportResult& value);
CArchive& operator<<(CArchive& ar, const Refloom::HotKey& value);
CArchive& operator>>(CArchive& ar, Refloom::HotKey& value);
CArchive& operator<<(CArchive& ar, const WT::HotKeys& value);
CArchive& operator>>(CArchive& ar, WT::HotKeys& value);

// Containers of the types above (and of int, UTF-8 and wide strings).
template <class T>
CArchive& operator<<(CArchive& ar, const std::vector<T>& values) {
  ar << static_cast<std::int32_t>(values.size());
  for (const T& v : values)
    ar << v;
  return ar;
}

template <class T>
CArchive& operator>>(CArchive& ar, std::vector<T>& values) {
  const std::uint32_t count = WT::ReadBoundedCount(ar, 1);
  values.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    values.emplace_back();
    ar >> values.back();
  }
  return ar;
}

CArchive& operator<<(CArchive& ar, const std::set<int>& values);
CArchive& operator>>(CArchive& ar, std::set<int>& values);

template <class K, class V>
CArchive& operator<<(CArchive& ar, const std::map<K, V>& values) {
  ar << static_cast<std::int32_t>(values.size());
  for (const auto& [k, v] : values)
    ar << k << v;
  return ar;
}

// A key read twice keeps the value read last.
template <class K, class V>
CArchive& operator>>(CArchive& ar, std::map<K, V>& values) {
  const std::uint32_t count = WT::ReadBoundedCount(ar, 1);
  values.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    K key{};
    ar >> key;
    V value{};
    ar >> value;
    values.insert_or_assign(std::move(key), std::move(value));
  }
  return ar;
}
