#pragma once

#include "pf/Object.h"

// The connection files' documents; their favourites live with the engine.
class ConnectionDocumentFactory : public pf::Object {
 public:
  static ConnectionDocumentFactory& shared();
  void initFavorites(bool) {}
};
