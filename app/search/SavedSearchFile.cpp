#include "app/search/SavedSearchFile.h"

#include <fstream>
#include <istream>
#include <ostream>
#include <system_error>
#include <vector>

#include "app/core/Common/Search/CSearchOps.h"
#include "app/core/Services/EngineServices.h"
#include "formats/stylefile/CTaggedArchive.h"
#include "formats/stylefile/CTaggedArchiveException.h"
#include "formats/stylefile/ITaggedObject.h"

namespace SavedSearchFile {

namespace {

using Ovalith::CTaggedArchive;

// Engine failures are thrown as the engine's short code.
[[noreturn]] void fail(HVServices::HVResult rc) {
  throw static_cast<short>(rc);
}

std::int32_t toLocalField(std::int32_t global) {
  Refloom::ISpecialTransformService* transform = GetTransformService();
  if (!transform) fail(HVServices::kErrNotImplemented);
  HVServices::FieldID local = 0;
  if (const HVServices::HVResult rc = transform->GlobalToLocalFieldID(global, &local); rc != 0)
    fail(rc);
  return static_cast<std::int32_t>(local);
}

std::int32_t toGlobalField(std::int32_t local) {
  Refloom::ISpecialTransformService* transform = GetTransformService();
  if (!transform) fail(HVServices::kErrNotImplemented);
  HVServices::FieldID global = 0;
  if (const HVServices::HVResult rc = transform->LocalToGlobalFieldID(local, &global); rc != 0)
    fail(rc);
  return static_cast<std::int32_t>(global);
}

class TermPersist : public Ovalith::ITaggedObject {
 public:
  explicit TermPersist(Common::SearchTerm& term) : m_term(term) {}

  void Store(CTaggedArchive& archive) override {
    archive.OpenBlock(kValueTag);
    archive << m_term.value;
    archive.OpenBlock(kFieldNameTag);
    archive << m_term.fieldName;
    archive.OpenBlock(kFieldIDTag);
    archive << toLocalField(m_term.fieldID);
    archive.OpenBlock(kComparisonNameTag);
    archive << m_term.comparisonName;
    archive.OpenBlock(kComparisonTag);
    archive << m_term.comparison;
    archive.OpenBlock(kBooleanOpTag);
    archive << m_term.booleanOp;
  }

  void Load(CTaggedArchive& archive) override {
    switch (archive.CurrentTag()) {
      case kBooleanOpTag:
        archive >> m_term.booleanOp;
        m_term.booleanName = ConnectorName(m_term.booleanOp);
        break;
      case kFieldIDTag: {
        std::int32_t local = 0;
        archive >> local;
        m_term.fieldID = toGlobalField(local);
        break;
      }
      case kFieldNameTag:
        archive >> m_term.fieldName;
        break;
      case kComparisonTag:
        archive >> m_term.comparison;
        break;
      case kComparisonNameTag:
        archive >> m_term.comparisonName;
        break;
      case kValueTag:
        archive >> m_term.value;
        break;
      default:
        break;
    }
  }

 private:
  Common::SearchTerm& m_term;
};

class TermListPersist : public Ovalith::ITaggedObject {
 public:
  explicit TermListPersist(std::vector<Common::SearchTerm>& terms) : m_terms(terms) {}

  void Store(CTaggedArchive& archive) override {
    for (Common::SearchTerm& term : m_terms) {
      archive.OpenBlock(kTermTag);
      TermPersist persist(term);
      archive.StoreObject(persist);
    }
  }

  void Load(CTaggedArchive& archive) override {
    if (archive.CurrentTag() != kTermTag) return;
    Common::SearchTerm term;
    TermPersist persist(term);
    archive.LoadObject(persist);
    m_terms.push_back(std::move(term));
  }

 private:
  std::vector<Common::SearchTerm>& m_terms;
};

class SpecPersist : public Ovalith::ITaggedObject {
 public:
  explicit SpecPersist(Common::SearchSpec& spec) : m_spec(spec) {}

  void Store(CTaggedArchive& archive) override {
    archive.OpenBlock(kMatchCaseTag);
    archive << m_spec.bMatchCase;
    archive.OpenBlock(kMatchWholeWordsTag);
    archive << m_spec.bMatchWholeWords;
    archive.OpenBlock(kUseIndexesTag);
    archive << m_spec.bUseIndexes;
    archive.OpenBlock(kSearchRemoteTag);
    archive << m_spec.bSearchRemote;
    archive.OpenBlock(kActionTag);
    archive << m_spec.action;
    archive.OpenBlock(kTermsTag);
    TermListPersist terms(m_spec.terms);
    archive.StoreObject(terms);
  }

  void Load(CTaggedArchive& archive) override {
    switch (archive.CurrentTag()) {
      case kMatchCaseTag:
        archive >> m_spec.bMatchCase;
        break;
      case kMatchWholeWordsTag:
        archive >> m_spec.bMatchWholeWords;
        break;
      case kUseIndexesTag:
        archive >> m_spec.bUseIndexes;
        break;
      case kSearchRemoteTag:
        archive >> m_spec.bSearchRemote;
        break;
      case kActionTag:
        archive >> m_spec.action;
        break;
      case kTermsTag: {
        m_spec.terms.clear();
        TermListPersist terms(m_spec.terms);
        archive.LoadObject(terms);
        break;
      }
      default:
        break;
    }
  }

 private:
  Common::SearchSpec& m_spec;
};

}  // namespace

std::wstring ConnectorName(std::int32_t booleanOp) {
  switch (booleanOp) {
    case Common::CSearchOps::kAnd:
      return L"And";
    case Common::CSearchOps::kOr:
      return L"Or";
    case Common::CSearchOps::kNot:
      return L"Not";
    default:
      return L"";
  }
}

bool Write(const std::filesystem::path& path, const Common::SearchSpec& spec, std::wstring& error) {
  std::filesystem::path temporary = path;
  temporary += ".part";
  std::error_code ec;
  try {
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      if (!out) throw -1;
      out << spec;
      out.flush();
      if (!out) throw -1;
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) throw -1;
    return true;
  } catch (...) {
    std::filesystem::remove(temporary, ec);
    error = L"The search could not be saved to \"" + path.filename().wstring() + L"\".";
    return false;
  }
}

bool Read(const std::filesystem::path& path, Common::SearchSpec& spec, std::wstring& error) {
  const std::wstring name = path.filename().wstring();
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      error = L"The file \"" + name + L"\" could not be opened.";
      return false;
    }
    Common::SearchSpec read = spec;
    in >> read;
    spec = std::move(read);
    return true;
  } catch (const Ovalith::CTaggedArchiveException&) {
    error = L"The file \"" + name + L"\" is not a saved search, or it is damaged.";
  } catch (...) {
    error = L"The file \"" + name + L"\" could not be read.";
  }
  return false;
}

}  // namespace SavedSearchFile

namespace Common {

std::ostream& operator<<(std::ostream& out, const SearchSpec& spec) {
  SearchSpec copy = spec;
  Ovalith::CTaggedArchive archive(out, false);
  archive.WriteHeader(SavedSearchFile::kSignature, SavedSearchFile::kKind);
  archive.OpenBlock(SavedSearchFile::kSpecTag);
  SavedSearchFile::SpecPersist persist(copy);
  archive.StoreObject(persist);
  return out;
}

std::istream& operator>>(std::istream& in, SearchSpec& spec) {
  if (in.peek() == std::char_traits<char>::eof()) {
    in.clear();
    return in;
  }
  Ovalith::CTaggedArchive archive(in);
  pf::FourCC signature = 0;
  pf::FourCC kind = 0;
  archive.ReadHeader(signature, kind);
  if ((signature != SavedSearchFile::kSignature && signature != SavedSearchFile::kOldSignature) ||
      kind != SavedSearchFile::kKind)
    throw Ovalith::CTaggedArchiveException(Ovalith::CTaggedArchiveException::kBadFormat, L"");
  SavedSearchFile::SpecPersist persist(spec);
  archive.LoadObject(persist);
  return in;
}

}  // namespace Common
