#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>

#include "app/core/Common/Search/SearchSpec.h"
#include "pf/FourCC.h"

namespace Common {

// A search in a tagged archive: the default criteria file and the saved searches ("ozq")
// share this layout. Field ids are stored in their local form through the engine's
// transform service, so the engine must be loaded.
//
// Writing throws the archive's error on a stream failure. Reading a stream already at its
// end leaves the search as it was; a header of another kind of file throws
// Ovalith::CTaggedArchiveException (code 0).
std::ostream& operator<<(std::ostream& out, const SearchSpec& spec);
std::istream& operator>>(std::istream& in, SearchSpec& spec);

}  // namespace Common

namespace SavedSearchFile {

// The header codes; "OVLT" is also accepted as the first on reading. Fixed by the format.
inline constexpr pf::FourCC kSignature = pf::fourcc("RFLM");
inline constexpr pf::FourCC kOldSignature = pf::fourcc("OVLT");
inline constexpr pf::FourCC kKind = pf::fourcc("OZSS");

// Item tags, fixed by the format.
inline constexpr std::uint16_t kSpecTag = 0x800;
inline constexpr std::uint16_t kMatchCaseTag = 0x801;
inline constexpr std::uint16_t kMatchWholeWordsTag = 0x802;
inline constexpr std::uint16_t kUseIndexesTag = 0x803;
inline constexpr std::uint16_t kSearchRemoteTag = 0x804;
inline constexpr std::uint16_t kActionTag = 0x805;
inline constexpr std::uint16_t kTermsTag = 0x807;
inline constexpr std::uint16_t kTermTag = 0x808;
inline constexpr std::uint16_t kBooleanOpTag = 0x809;
inline constexpr std::uint16_t kFieldIDTag = 0x80A;
inline constexpr std::uint16_t kFieldNameTag = 0x80B;
inline constexpr std::uint16_t kComparisonTag = 0x80C;
inline constexpr std::uint16_t kComparisonNameTag = 0x80D;
inline constexpr std::uint16_t kValueTag = 0x80E;

// The connector's name is not stored: a criterion read back takes the panel's name of its
// connector id, so that a saved "Or" or "Not" criterion runs as one ("" for the first
// row's 20003).
std::wstring ConnectorName(std::int32_t booleanOp);

// Writes the search to the file through a temporary beside it, so that a failed write
// leaves the old file. False, with `error` set, on failure.
bool Write(const std::filesystem::path& path, const Common::SearchSpec& spec, std::wstring& error);
// Reads the file into `spec` (an empty file leaves it as it was). False, with `error` set
// and `spec` untouched, when it cannot be read or is not a saved search.
bool Read(const std::filesystem::path& path, Common::SearchSpec& spec, std::wstring& error);

}  // namespace SavedSearchFile
