#pragma once

#include <string>

// One library or group shared with the user.
struct SharedItem {
  // The library's owner, or the e-mail address of the user who shared the group.
  std::wstring owner;
  // The library id, or the group's GUID.
  std::wstring id;
  // The group's name (empty for a library).
  std::wstring name;
  bool readOnly = false;
};
