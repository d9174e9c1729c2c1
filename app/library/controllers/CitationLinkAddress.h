#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The page address of the citation-index service for references (View Source
// Record 52, View Related Records 53, Citation Report 54 and a group's report
// 586), or a reference's own URL for any other command.
class CitationLinkAddress {
 public:
  // The fields of one reference that decide its key.
  struct Reference {
    bool readable = true;
    std::wstring accession;  // field 49
    std::wstring url;        // field 33
    std::wstring provider;   // field 63
  };

  // The longest address that is built; keys that would make it longer are left out.
  static constexpr std::size_t kBudget = 2047;

  // base: the links gateway; linkPrefix: the prefix of a citation-index link in
  // a URL field; params: the page's parameters with %1 page, %2 database,
  // %3 key name and %4 key list. Empty when there is nothing to open.
  static std::wstring Build(std::int64_t command, const std::vector<Reference>& references,
                            const std::wstring& base, const std::wstring& linkPrefix,
                            const std::wstring& params);
  // Whether the command can run for its first reference (not for 54 and 586).
  static bool CanOpen(std::int64_t command, const Reference& first, const std::wstring& linkPrefix);

  // The field's text up to the first space, tab, carriage return or line feed
  // after leading ones.
  static std::wstring Token(const std::wstring& text);
  // Only web and file-transfer addresses are opened.
  static bool IsOpenableAddress(const std::wstring& address);
};
