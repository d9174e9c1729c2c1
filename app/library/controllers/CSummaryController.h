#pragma once

#include <cstdint>
#include <string>

#include "app/library/controllers/CLibraryCoreController.h"

namespace Controller::PrivateToControllerImplementations {
class ILibrarySettingsImp;
}

// The library sub-controller behind Record Summary and Library Summary: it
// asks the window for the summary window and, when that window asks for its
// settings, gathers the figures from the engine as display strings.
class CSummaryController : public CLibraryCoreController {
 public:
  void Initialize(const DatabasePtr& database) override;
  bool IsMenuHandled(std::int64_t menuId) override;
  bool IsMenuEnabled(std::int64_t menuId, bool focus, std::wstring& title,
                     std::int64_t& menuCode) override;
  void Menu(std::int64_t menuId, bool focus) override;
  bool GetSettings(std::int64_t part, std::int64_t subPart,
                   Controller::ISettings** settings) override;
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override;

  // The value after "Times Cited:" in a notes text; empty when there is none.
  static std::wstring TimesCited(const std::wstring& notes);

 protected:
  void _library_summary(Controller::PrivateToControllerImplementations::ILibrarySettingsImp& s);
  void _record_summary(Controller::PrivateToControllerImplementations::ILibrarySettingsImp& s);
  std::wstring _format_time(std::int64_t seconds);
};
