#pragma once

#include <string>
#include <vector>

#include "foundation/CPHelpers2.0/CPath.h"

// What compressed libraries ask of the user: the save panel of a new archive,
// the picker of an expanded library's place, and alerts titled "Refloom". The
// window side installs its implementation at start-up; until then questions
// go to the user agent as plain alerts and panels are answered with cancel.
class ICompressedLibraryUI {
 public:
  virtual ~ICompressedLibraryUI() = default;

  // The save panel for a compressed library, starting in `folder` with `name`;
  // false when the user cancelled.
  [[nodiscard]] virtual bool PromptCompressedLibrary(const Ovalith::CP::v20::CPath& folder,
                                                     const std::wstring& name,
                                                     Ovalith::CP::v20::CPath& path) = 0;
  // The new-library picker for the place of an expanded library; false when
  // the user cancelled.
  [[nodiscard]] virtual bool PromptExpandedLibrary(const Ovalith::CP::v20::CPath& folder,
                                                   const std::wstring& name,
                                                   Ovalith::CP::v20::CPath& path) = 0;
  // An alert titled "Refloom" with the buttons in order, the first the
  // default (none: one "OK"); answers the index of the button pressed.
  virtual int Alert(const std::wstring& message, const std::wstring& informative,
                    const std::vector<std::wstring>& buttons) = 0;

  // The implementation in use.
  static ICompressedLibraryUI& Current();
  // Installs one (null: the default) and answers the one it replaces.
  static ICompressedLibraryUI* Install(ICompressedLibraryUI* ui);
};
