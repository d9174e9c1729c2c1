#pragma once

#include "foundation/CPHelpers2.0/CPath.h"

namespace Ovalith::CP {

// A well-known folder; empty when it cannot be found or created.
class CSystemPath : public v20::CPath {
 public:
  enum pathType {
    sys_app_folder = 0,          // the folder holding the application bundle
    sys_app_bundle = 1,          // the running program's application bundle
    sys_user_preferences = 2,    // $XDG_CONFIG_HOME
    sys_user_app_support = 3,    // $XDG_DATA_HOME
    sys_user_documents = 4,      // ~/Documents
    sys_temp = 5,                // the temporary folder
    sys_local_applications = 6,  // /opt
    sys_local_app_support = 7,   // /usr/local/share
    sys_documents = 8,           // same as sys_user_documents
    sys_shared_data = 9,         // /srv
    sys_desktop = 10,            // ~/Desktop
  };

  explicit CSystemPath(pathType type);
};

}  // namespace Ovalith::CP
