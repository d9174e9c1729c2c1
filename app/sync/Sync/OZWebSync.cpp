#include "app/sync/Sync/OZWebSync.h"

#include <cmath>

#include "app/sync/Sync/SyncConnection.h"
#include "app/sync/Sync/SyncTransportOptions.h"
#include "app/sync/Sync/gSOAP/XrpcMessages.h"
#include "pf/Clock.h"
#include "pf/Runtime.h"

namespace OZWebSync {

namespace {

using Transfer::ITransferDetails;

// A token is kept while it has more than this much time left.
constexpr std::int64_t kTokenReuseMargin = 3600000;  // milliseconds

std::int64_t nowInSeconds() {
  return static_cast<std::int64_t>(
      std::floor(pf::Runtime::current().clock().now().secondsSince1970()));
}

// Queues the call's request on the server's connection; the row's reader and then onDone
// get its reply.
void dispatch(const SyncServerPtr& server, const Call& call, ITransferDetails* details,
              void* container, DoneHandler onDone, ErrorHandler onError) {
  server->DispatchAsync(
      &call, server, details,
      [details, container, read = call.read, onDone = std::move(onDone)](response& reply) {
        if (read) read(details, reply, container);
        if (onDone) onDone();
      },
      std::move(onError));
}

SyncServerPtr signIn(const Call& call, ITransferDetails* details, DoneHandler onDone,
                     ErrorHandler onError) {
  std::wstring token;
  if (!details || Transfer::GetString(*details, Transfer::kAuthToken, token) != Transfer::errNone ||
      token.empty()) {
    auto server = std::make_shared<SyncServer>();
    dispatch(server, call, details, nullptr, std::move(onDone), std::move(onError));
    return server;
  }
  std::int64_t expiry = 0;
  if (details->GetInfo(Transfer::kExpiration, expiry) != Transfer::errNone) expiry = 0;
  if (expiry - nowInSeconds() * 1000 > kTokenReuseMargin) {
    if (onDone) onDone();
    return {};
  }
  auto server = std::make_shared<SyncServer>();
  // A failed renewal, for whatever reason, is followed by one full sign-in on the same
  // connection; only its error reaches the caller.
  ErrorHandler fallBack = [server, row = &call, details, onDone, onError](const CSoapException&,
                                                                          ITransferDetails*) {
    dispatch(server, *row, details, nullptr, onDone, onError);
  };
  dispatch(server, kRefreshAuthentication, details, nullptr, std::move(onDone),
           std::move(fallBack));
  return server;
}

}  // namespace

SyncServerPtr Start(const Call& call, ITransferDetails* details, DoneHandler onDone,
                    ErrorHandler onError) {
  if (call.policy == Policy::signIn)
    return signIn(call, details, std::move(onDone), std::move(onError));
  void* container = nullptr;
  if (call.container &&
      (!details || details->GetInfo(call.container, &container) != Transfer::errNone || !container))
    return {};
  if (call.empty) call.empty(container);
  auto server = std::make_shared<SyncServer>();
  dispatch(server, call, details, container, std::move(onDone), std::move(onError));
  return server;
}

std::filesystem::path DownloadPath(const std::string& guid) {
  if (!IsPlainFileName(guid)) return {};
  const std::filesystem::path folder = SyncTransportOptions::Current().DownloadFolder();
  return folder.empty() ? std::filesystem::path() : folder / guid;
}

}  // namespace OZWebSync
