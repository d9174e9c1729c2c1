#pragma once

#include <string>

// One build the update feed offers: the children of a "build" element, with "webPage",
// "readme" and "url" made absolute.
struct CAppUpdateInfo {
  std::wstring name;
  std::wstring message;
  std::wstring updateTo;
  std::wstring webPage;
  std::wstring readme;
  std::wstring type;
  std::wstring url;
  std::wstring minimumOS;

  // "exe", "msi", "msp" and "install" name an archive to install; "html" a page to open.
  bool IsInstallable() const {
    return type == L"exe" || type == L"msi" || type == L"msp" || type == L"install";
  }
  bool needInstall() const { return type != L"html"; }
};
