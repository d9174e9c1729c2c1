#include "formats/link/IServer.h"

#include "formats/link/AddinEventHandler.h"
#include "formats/link/WTServer.h"

namespace WT {

namespace {
IServer::Factory& ServerFactory() {
  static IServer::Factory factory;
  return factory;
}
}  // namespace

std::unique_ptr<IServer> IServer::CreateInstance() {
  if (ServerFactory()) return ServerFactory()();
  // The online library's server belongs to its own client; without it only the desktop
  // application serves.
  if (GetActiveServerID() != 0) return nullptr;
  return CreateServer_OZ();
}

void IServer::SetFactory(Factory factory) {
  ServerFactory() = std::move(factory);
}

IServer::Factory IServer::CurrentFactory() {
  return ServerFactory();
}

std::unique_ptr<IServer> CreateServer_OZ() {
  return std::make_unique<WTServer>();
}

}  // namespace WT
