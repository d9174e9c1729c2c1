#pragma once

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "formats/stylefile/BibStyleRec.h"
#include "formats/stylefile/CTaggedArchive.h"
#include "formats/stylefile/StyleFile.h"
#include "formats/stylefile/TPersist.h"

namespace stylefile_test {

using Bytes = std::vector<unsigned char>;

inline Bytes ToVector(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

inline std::string ToString(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// Little-endian numbers, as the items of a style file hold them.
inline std::uint16_t U16At(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}
inline std::uint32_t U32At(const std::string& bytes, std::size_t at) {
  return U16At(bytes, at) | (std::uint32_t{U16At(bytes, at + 2)} << 16);
}

// Writes items by hand, for files that no record writer would make.
class RawWriter {
 public:
  RawWriter() : m_archive(m_out, false) {}
  Ovalith::CTaggedArchive& archive() { return m_archive; }
  // A style file header followed by a root object whose Store is the given function.
  std::string Style(const std::function<void(Ovalith::CTaggedArchive&)>& store) {
    m_archive.WriteHeader(Ovalith::kStyleSignature, Ovalith::kStyleKind);
    m_archive.OpenBlock(Ovalith::kStyleRootTag);
    Object root(store);
    m_archive.StoreObject(root);
    return m_out.str();
  }

  // An object member written with a function.
  class Object : public Ovalith::ITaggedObject {
   public:
    explicit Object(std::function<void(Ovalith::CTaggedArchive&)> store)
        : m_store(std::move(store)) {}
    void Load(Ovalith::CTaggedArchive&) override {}
    void Store(Ovalith::CTaggedArchive& a) override { m_store(a); }

   private:
    std::function<void(Ovalith::CTaggedArchive&)> m_store;
  };

  static void Child(Ovalith::CTaggedArchive& a, std::uint16_t tag,
                    const std::function<void(Ovalith::CTaggedArchive&)>& store) {
    a.OpenBlock(tag);
    Object o(store);
    a.StoreObject(o);
  }

 private:
  std::ostringstream m_out{std::ios::binary};
  Ovalith::CTaggedArchive m_archive;
};

inline Ovalith::BibStyleRec ReadBytes(const std::string& bytes) {
  std::istringstream in(bytes, std::ios::binary);
  Ovalith::BibStyleRec style;
  Ovalith::StyleFile::Read(in, style, Ovalith::StyleFile::Codes::kAny);
  return style;
}

inline Ovalith::BibStyleRec RoundTrip(const Ovalith::BibStyleRec& style) {
  return ReadBytes(Ovalith::StyleFile::ToBytes(style));
}

// A styled string from plain text and (length, face) runs.
inline CStyledString Styled(const std::wstring& text,
                            std::vector<std::pair<int, std::uint16_t>> runs = {}) {
  CStyledString s(text.c_str(), static_cast<int>(text.size()));
  if (!runs.empty()) {
    s.runs.SetSize(0);
    for (auto [length, face] : runs) {
      CStyleRunElement run;
      run.length = length;
      run.face = face;
      s.runs.Add(run);
    }
  }
  return s;
}

}  // namespace stylefile_test
