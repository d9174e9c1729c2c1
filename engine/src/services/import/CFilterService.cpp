#include "engine/src/services/import/CFilterService.h"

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

constexpr const char* kExtension = ".ozf";

fs::path pathOf(const wchar_t* text) {
  return fs::path(TextCodec::toUtf8(text ? text : L""));
}

bool hasFilterExtension(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == kExtension;
}

bool isFilterFile(const fs::path& path) {
  std::error_code ec;
  return hasFilterExtension(path) && fs::is_regular_file(path, ec);
}

}  // namespace

CFilterService::CFilterService() {
  if (auto bundle = pf::Bundle::mainBundle()) m_builtIn = bundle->resourcePath() / "Filters";
}

CFilterService::CFilterService(fs::path builtInFolder) : m_builtIn(std::move(builtInFolder)) {}

HVResult CFilterService::CreateNew(const wchar_t* name, Refloom::IFilter** filter) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!filter) return CEngineCall::Fail(HVServices::kErrNullParameter, "No filter out.");
    FilterDocument document(FilterDocument::Kind::kFilter);
    document.setUntitledName(name && *name ? name : L"Untitled Filter");
    CFilter* made = CFilter::Create(std::move(document));
    made->AddRef();
    *filter = made;
    return HVServices::kNoError;
  });
}

HVResult CFilterService::OpenFile(const wchar_t* path, Refloom::IFilter** filter,
                                  std::int32_t) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!filter) return CEngineCall::Fail(HVServices::kErrNullParameter, "No filter out.");
    *filter = nullptr;
    FilterDocument document;
    if (HVResult rc = CEngineCall::Result(FilterFile::read(pathOf(path), document))) return rc;
    CFilter* made = CFilter::Create(std::move(document));
    made->AddRef();
    *filter = made;
    return HVServices::kNoError;
  });
}

HVResult CFilterService::SetFolder(const wchar_t* folder) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    const fs::path path = pathOf(folder);
    std::error_code ec;
    if (path.empty() || !fs::is_directory(path, ec))
      return CEngineCall::Fail(HVServices::kErrNoProperty,
                               "The folder " + path.string() + " cannot hold filters.");
    m_folder = path;
    return HVServices::kNoError;
  });
}

HVResult CFilterService::GetFolderList(Refloom::IFilterList** list) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!list) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *list = nullptr;
    std::vector<fs::path> files;
    std::error_code ec;
    if (!m_folder.empty())
      for (const auto& entry : fs::directory_iterator(m_folder, ec))
        if (isFilterFile(entry.path())) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<Ovalith::CBasePtr<CFilter>> filters;
    for (const fs::path& file : files) {
      FilterDocument document;
      // A file that cannot be read is not a filter; the others are still listed.
      if (!FilterFile::read(file, document)) continue;
      filters.emplace_back(CFilter::Create(std::move(document)));
    }
    CFilterList* made = CFilterList::Create(std::move(filters));
    made->AddRef();
    *list = made;
    return HVServices::kNoError;
  });
}

HVResult CFilterService::SaveFile(Refloom::IFilter* filter, const wchar_t* path,
                                  bool saveAs) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    auto* mine = dynamic_cast<CFilter*>(filter);
    if (!mine) return CEngineCall::Fail(HVServices::kErrNullParameter, "No filter of the engine.");
    const fs::path target = pathOf(path);
    if (target.empty()) return CEngineCall::Fail(HVServices::kErrNullParameter, "No path.");
    FilterDocument& document = mine->Document();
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

std::optional<fs::path> CFilterService::Find(const std::wstring& name) const {
  if (name.empty()) return std::nullopt;
  std::error_code ec;
  const fs::path given = pathOf(name.c_str());
  if (name.find(L'/') != std::wstring::npos) {
    if (fs::is_regular_file(given, ec)) return given;
    return std::nullopt;
  }
  if (name == L"." || name == L"..") return std::nullopt;
  fs::path file = given;
  if (!hasFilterExtension(file)) file += kExtension;
  for (const fs::path& folder : {m_folder, m_builtIn}) {
    if (folder.empty()) continue;
    if (isFilterFile(folder / file)) return folder / file;
  }
  return std::nullopt;
}

HVResult CFilterService::FindByName(const wchar_t* name, HVServices::IWideString** path) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!path) return CEngineCall::Fail(HVServices::kErrNullParameter, "No path out.");
    *path = nullptr;
    auto found = Find(name ? name : L"");
    if (!found)
      return CEngineCall::Fail(HVServices::kErrNoProperty,
                               "No filter is named " + TextCodec::toUtf8(name ? name : L"") + ".");
    return CEngineCall::SetWideString(path, TextCodec::toWide(found->string()));
  });
}

}  // namespace ozcore
