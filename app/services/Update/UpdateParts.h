#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/services/Update/CAppUpdateInfo.h"

namespace Refloom {
class IProgressExtension;
}

// What the window side gives the update check and its downloads; the program installs them
// (app/program/ApplicationAssembly.cpp). Without them (headless) a modal download waits on
// the run loop with no window, and builds found are not shown.
struct UpdateParts {
  static UpdateParts& shared();

  // A new progress window object holding one reference for the caller.
  std::function<Refloom::IProgressExtension*()> makeProgress;
  // The update window (one per process): the builds it still offers, the builds a check
  // adds with the user agent for installer downloads, and showing it.
  std::function<std::size_t()> offeredCount;
  std::function<void(const std::vector<CAppUpdateInfo>&, const std::wstring& userAgent)> offer;
  std::function<void()> showWindow;
};
