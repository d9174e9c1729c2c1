#pragma once

#include <cstdint>
#include <string>

#include "app/groups/COnlineSearchGroupController.h"

class CFFTGroupSet;

// The group controller with Find Full Text's result groups: it makes their set, routes Find
// Full Text's group messages to it and carries out Pause, Resume and Cancel from the
// searching group's menu.
class CFFTGroupController : public COnlineSearchGroupController {
 public:
  void Menu(std::int64_t menuId, bool focus) override;
  bool IsMenuHandled(std::int64_t menuId) override;
  bool IsMenuEnabled(std::int64_t menuId, bool focus, std::wstring& title,
                     std::int64_t& menuCode) override;
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override;

  // The set, absent when it could not be registered.
  CFFTGroupSet* FindFullTextSet() const { return m_set; }

 protected:
  void initialize(HVServices::IDatabase* database) override;

 private:
  CFFTGroupSet* m_set = nullptr;  // the wrangler owns it
};
