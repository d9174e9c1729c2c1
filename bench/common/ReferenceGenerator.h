#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace refloom::bench {

// One generated reference, as plain wide text per field. Multi-value fields
// (authors, keywords) hold one value per line, separated by carriage returns.
struct GeneratedReference {
  std::int32_t refType = 17;
  std::wstring authors;
  std::wstring year;
  std::wstring title;
  std::wstring journal;  // secondary title
  std::wstring volume;
  std::wstring issue;
  std::wstring pages;
  std::wstring abstract;
  std::wstring keywords;
  std::wstring doi;
  std::wstring url;
};

// Deterministic references with realistic lengths: the same seed and index
// always give the same reference, on every machine, so benchmarks that build
// on one another see the same library.
class ReferenceGenerator {
 public:
  // The names a library of that size meets: the small set of the first
  // benchmarks, or a few thousand journals and tens of thousands of surnames
  // drawn with a long tail, with particles and in non-Latin scripts.
  enum class Names { Few, Many };

  explicit ReferenceGenerator(std::uint64_t seed = 20, Names names = Names::Few)
      : seed_(seed), names_(names) {}

  GeneratedReference make(std::uint64_t index) const;
  std::vector<GeneratedReference> make(std::uint64_t first, std::size_t count) const;

 private:
  std::uint64_t seed_;
  Names names_;
};

}  // namespace refloom::bench
