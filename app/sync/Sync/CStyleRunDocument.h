#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A parsed style-run document: the runs of each field name, as the path
// /fields/field[@id=name]/runs/run selects them.
class CStyleRunDocument {
 public:
  struct Run {
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::uint16_t flags = 0;
    std::uint16_t size = 0;
  };

  // False when the text is no well-formed XML.
  bool Parse(const std::string& utf8);
  // The runs of every field of that name, in document order; empty when none.
  const std::vector<Run>& RunsOf(const std::wstring& name) const;

 private:
  std::map<std::wstring, std::vector<Run>> m_fields;
};
