#pragma once

#include "app/library/ICompressedLibraryUI.h"

// The dialogs of compressed libraries in windows: the save panel of a new
// archive, the new-library panel's picker for an expanded library, and alerts
// titled "Refloom", all answered through the runtime's user agent.
class CompressedLibraryWindowUI final : public ICompressedLibraryUI {
 public:
  [[nodiscard]] bool PromptCompressedLibrary(const Ovalith::CP::v20::CPath& folder,
                                             const std::wstring& name,
                                             Ovalith::CP::v20::CPath& path) override;
  [[nodiscard]] bool PromptExpandedLibrary(const Ovalith::CP::v20::CPath& folder,
                                           const std::wstring& name,
                                           Ovalith::CP::v20::CPath& path) override;
  int Alert(const std::wstring& message, const std::wstring& informative,
            const std::vector<std::wstring>& buttons) override;

  // The one the application uses, installed at start-up.
  static CompressedLibraryWindowUI& Shared();
};
