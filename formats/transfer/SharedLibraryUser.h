#pragma once

#include <string>

// One person of a shared library's member or invitation list, or one member of a shared
// group, as the sharing replies give it.
struct SharedLibraryUser {
  // True for a member who joined the library; false for a pending invitation and for
  // every member of a shared group.
  bool member = false;
  bool readOnly = false;
  // The member's display name, the invitee's e-mail address, or the group member's.
  std::wstring email;
  // The membership's or invitation's token; for a group member, the group's GUID.
  std::wstring token;
};
