/*
 * Creates, opens, lists, finds and saves content files of the one kind fixed at construction.
 * Reading a file fills a FilterDocument, which is moved into a CFilter that the caller receives
 * with a reference added; SaveFile takes the document back out of such a CFilter and writes it.
 * SetFolder decides which folder GetFolderList lists and Find searches first. Until SetFolder
 * succeeds, the list is empty and Find has just the built-in folder for plain names.
 */
#include "engine/src/services/import/ContentFileShelf.h"

#include <algorithm>
#include <vector>

#include "engine/src/import/FilterFile.h"
#include "engine/src/import/FilterParamTable.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/import/CFilter.h"
#include "engine/src/services/import/CFilterList.h"
#include "engine/src/storage/TextCodec.h"
#include "pf/Bundle.h"

namespace ozcore {

namespace fs = std::filesystem;
using HVServices::HVResult;
using OZ::Import::FilterDocument;
using OZ::Import::FilterFile;
using OZ::Store::TextCodec;

namespace {

// Null text becomes an empty path, which SetFolder and SaveFile then refuse with their own
// messages.
fs::path pathOf(const wchar_t* text) {
  return fs::path(TextCodec::toUtf8(text ? text : L""));
}

// The extension argument must be lower case, because just the file's own extension is folded:
// "Nature.OZF" matches ".ozf".
bool hasContentExtension(const fs::path& path, const char* extension) {
  std::string ext = path.extension().string();
  // The lambda takes unsigned char because std::tolower is undefined for negative char values,
  // which bytes of non-ASCII names can be.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == extension;
}

bool isContentFile(const fs::path& path, const char* extension) {
  std::error_code ec;
  // The overload with an error code answers false for a missing file instead of throwing.
  return hasContentExtension(path, extension) && fs::is_regular_file(path, ec);
}

}  // namespace

ContentFileShelf::ContentFileShelf(FilterDocument::Kind kind) : m_kind(kind) {
  // Without a main bundle m_builtIn stays empty, and Find passes over an empty folder.
  if (auto bundle = pf::Bundle::mainBundle())
    m_builtIn = bundle->resourcePath() /
                (kind == FilterDocument::Kind::kFilter ? "Filters" : "Connections");
}

ContentFileShelf::ContentFileShelf(FilterDocument::Kind kind, fs::path builtInFolder)
    : m_kind(kind), m_builtIn(std::move(builtInFolder)) {}

const char* ContentFileShelf::Extension() const {
  return m_kind == FilterDocument::Kind::kFilter ? ".ozf" : ".ozz";
}

const char* ContentFileShelf::KindName() const {
  return m_kind == FilterDocument::Kind::kFilter ? "filter" : "connection";
}

HVResult ContentFileShelf::CreateNew(const wchar_t* name, Refloom::IFilter** filter) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!filter) return CEngineCall::Fail(HVServices::kErrNullParameter, "No object out.");
    FilterDocument document(m_kind);
    document.setUntitledName(name && *name                             ? name
                             : m_kind == FilterDocument::Kind::kFilter ? L"Untitled Filter"
                                                                       : L"Untitled Connection");
    CFilter* made = CFilter::Create(std::move(document));
    made->AddRef();
    *filter = made;
    return HVServices::kNoError;
  });
}

HVResult ContentFileShelf::OpenFile(const wchar_t* path, Refloom::IFilter** filter,
                                    std::int32_t) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!filter) return CEngineCall::Fail(HVServices::kErrNullParameter, "No object out.");
    *filter = nullptr;
    FilterDocument document;
    // A failed read returns with *filter already null, so the caller is not left holding an old
    // pointer.
    if (HVResult rc = CEngineCall::Result(FilterFile::read(pathOf(path), document))) return rc;
    CFilter* made = CFilter::Create(std::move(document));
    made->AddRef();
    *filter = made;
    return HVServices::kNoError;
  });
}

HVResult ContentFileShelf::SetFolder(const wchar_t* folder) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    const fs::path path = pathOf(folder);
    std::error_code ec;
    // A refused folder leaves m_folder unchanged, so listing and finding go on with the earlier
    // one.
    if (path.empty() || !fs::is_directory(path, ec))
      return CEngineCall::Fail(HVServices::kErrNoProperty,
                               "The folder " + path.string() + " cannot hold " + KindName() + "s.");
    m_folder = path;
    return HVServices::kNoError;
  });
}

// With no folder set, the result is an empty list and kNoError, not a failure. Built-in files are
// not listed here; Find does look among them.
HVResult ContentFileShelf::GetFolderList(Refloom::IFilterList** list) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!list) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *list = nullptr;
    std::vector<fs::path> files;
    std::error_code ec;
    if (!m_folder.empty())
      for (const auto& entry : fs::directory_iterator(m_folder, ec))
        if (isContentFile(entry.path(), Extension())) files.push_back(entry.path());
    // directory_iterator gives entries in no particular order, so sorting by path keeps the list
    // steady from one call to the next.
    std::sort(files.begin(), files.end());
    std::vector<Ovalith::CBasePtr<CFilter>> filters;
    for (const fs::path& file : files) {
      FilterDocument document;
      // A file that cannot be read, or of the other kind, is not listed; the others are.
      if (!FilterFile::read(file, document) || document.kind() != m_kind) continue;
      filters.emplace_back(CFilter::Create(std::move(document)));
    }
    CFilterList* made = CFilterList::Create(std::move(filters));
    made->AddRef();
    *list = made;
    return HVServices::kNoError;
  });
}

// With saveAs, a document shown as "Nature" and saved to Science.ozf gets "Nature" as its kBasedOn
// text. Saving it to Nature.ozf leaves that field alone, and so does a kBasedOn text that is
// already there.
HVResult ContentFileShelf::SaveFile(Refloom::IFilter* filter, const wchar_t* path,
                                    bool saveAs) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    // The cast gives null both for a null pointer and for an IFilter that is not a CFilter, so one
    // test covers both.
    auto* mine = dynamic_cast<CFilter*>(filter);
    if (!mine) return CEngineCall::Fail(HVServices::kErrNullParameter, "No object of the engine.");
    const fs::path target = pathOf(path);
    if (target.empty()) return CEngineCall::Fail(HVServices::kErrNullParameter, "No path.");
    FilterDocument& document = mine->Document();
    // The changes are made to a copy, which replaces the document once the file is written. A
    // failed save therefore leaves the open document with its old path and fields.
    FilterDocument copy = document;
    // A new file made from another one says which.
    if (saveAs && !document.displayName().empty() &&
        document.displayName() != TextCodec::toWide(target.stem().string()) &&
        document.text(OZ::Import::FilterParam::kBasedOn).empty())
      copy.set(OZ::Import::FilterParam::kBasedOn, 0, document.displayName());
    if (HVResult rc = CEngineCall::Result(FilterFile::save(copy, target))) return rc;
    copy.setPath(target);
    document = std::move(copy);
    return HVServices::kNoError;
  });
}

std::optional<fs::path> ContentFileShelf::Find(const std::wstring& name) const {
  if (name.empty()) return std::nullopt;
  std::error_code ec;
  const fs::path given = pathOf(name.c_str());
  // A name with a slash is taken as a path and tested as given: no extension is added or required,
  // and neither folder is searched.
  if (name.find(L'/') != std::wstring::npos) {
    if (fs::is_regular_file(given, ec)) return given;
    return std::nullopt;
  }
  if (name == L"." || name == L"..") return std::nullopt;
  fs::path file = given;
  // The extension is appended, not substituted, so "Nature v1.2" becomes "Nature v1.2.ozf" and
  // keeps its ".2". A name that already ends in the extension, in any case, stays as it is.
  if (!hasContentExtension(file, Extension())) file += Extension();
  // The order matters: a file in the user's folder hides a built-in one of the same name.
  for (const fs::path& folder : {m_folder, m_builtIn}) {
    if (folder.empty()) continue;
    if (isContentFile(folder / file, Extension())) return folder / file;
  }
  return std::nullopt;
}

HVResult ContentFileShelf::FindByName(const wchar_t* name,
                                      HVServices::IWideString** path) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!path) return CEngineCall::Fail(HVServices::kErrNullParameter, "No path out.");
    *path = nullptr;
    // A null name is treated as an empty one, which Find answers with nothing, so both end in
    // kErrNoProperty.
    auto found = Find(name ? name : L"");
    if (!found)
      return CEngineCall::Fail(HVServices::kErrNoProperty,
                               std::string("No ") + KindName() + " is named " +
                                   TextCodec::toUtf8(name ? name : L"") + ".");
    return CEngineCall::SetWideString(path, TextCodec::toWide(found->string()));
  });
}

}  // namespace ozcore
