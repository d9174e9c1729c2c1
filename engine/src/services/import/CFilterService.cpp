/*
 * Passes calls for import filter files on to a ContentFileShelf, with arguments and results
 * unchanged. CConnectionService uses the same shelf class with the connection kind, so a change to
 * the shelf reaches both services.
 */
#include "engine/src/services/import/CFilterService.h"

namespace ozcore {

using HVServices::HVResult;
using Kind = OZ::Import::FilterDocument::Kind;

// The kind is given once, here, and is what sets this shelf apart from the one for connections.
CFilterService::CFilterService() : m_shelf(Kind::kFilter) {}

CFilterService::CFilterService(std::filesystem::path builtInFolder)
    : m_shelf(Kind::kFilter, std::move(builtInFolder)) {}

// Null arguments are not tested in this class; they reach the shelf as they come.
HVResult CFilterService::CreateNew(const wchar_t* name, Refloom::IFilter** filter) noexcept {
  return m_shelf.CreateNew(name, filter);
}

HVResult CFilterService::OpenFile(const wchar_t* path, Refloom::IFilter** filter,
                                  std::int32_t flag) noexcept {
  return m_shelf.OpenFile(path, filter, flag);
}

HVResult CFilterService::SetFolder(const wchar_t* folder) noexcept {
  return m_shelf.SetFolder(folder);
}

HVResult CFilterService::GetFolderList(Refloom::IFilterList** list) noexcept {
  return m_shelf.GetFolderList(list);
}

HVResult CFilterService::SaveFile(Refloom::IFilter* filter, const wchar_t* path,
                                  bool saveAs) noexcept {
  return m_shelf.SaveFile(filter, path, saveAs);
}

HVResult CFilterService::FindByName(const wchar_t* name, HVServices::IWideString** path) noexcept {
  return m_shelf.FindByName(name, path);
}

}  // namespace ozcore
