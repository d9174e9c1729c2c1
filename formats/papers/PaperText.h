#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text of a word processor's paper, and its temporary citations: the groups of
// citations written between the user's delimiters ("{Quillfeather, 2019 #12}").
//
// Papers come from outside, so their reading is bounded: a paper's file may be at most
// kMaxPaperBytes, an archive's document part kMaxPartBytes once unpacked, and the text
// kMaxPaperCharacters; what is past a bound is not read and the reading fails.
namespace Papers {

inline constexpr std::uintmax_t kMaxPaperBytes = std::uintmax_t{256} << 20;
inline constexpr std::size_t kMaxPartBytes = std::size_t{256} << 20;
inline constexpr std::size_t kMaxPaperCharacters = std::size_t{64} << 20;
// A group longer than this is no citation (an opening delimiter that was not closed).
inline constexpr std::size_t kMaxGroupCharacters = 4096;

enum class PaperKind { kRtf, kOpenDocument, kWord };

// By the extension, in any letter case: "rtf", "odt", "docx"; nothing for another.
std::optional<PaperKind> PaperKindOf(const std::filesystem::path& path);

// The paper's text: each paragraph ends with a carriage return, a tab stays a tab, a line
// break is a line feed. Nothing, and why, for a file that cannot be read as its kind.
std::optional<std::wstring> ReadPaperText(const std::filesystem::path& path, std::string& why);

// The text of an OpenDocument text's or a .docx's main XML part, read as the package
// holds it (these readers are what the package readers hand the part to).
std::optional<std::wstring> OpenDocumentText(std::string_view contentXml, std::string& why);
std::optional<std::wstring> WordDocumentText(std::string_view documentXml, std::string& why);

// One group of temporary citations: where it stands in the text (its delimiters included)
// and what stands between its delimiters.
struct CitationGroup {
  std::size_t start = 0;
  std::size_t length = 0;
  std::wstring inside;
};

// The groups in order. A group opened again before it closes starts anew at the later
// delimiter; an empty group or one over kMaxGroupCharacters is no group.
std::vector<CitationGroup> FindCitationGroups(std::wstring_view text, std::wstring_view open,
                                              std::wstring_view close);

// One part of a ZIP archive (a package), unpacked; nothing and why when the archive or the
// part cannot be read, or the part unpacks to more than limit bytes.
std::optional<std::string> ReadArchivePart(const std::filesystem::path& archive,
                                           std::string_view part, std::size_t limit,
                                           std::string& why);

}  // namespace Papers
