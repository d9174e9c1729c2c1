#include "app/sync/Sync/OZWebSync.h"

#include <cmath>
#include <string_view>

#include "app/sync/Sync/SyncConnection.h"
#include "app/sync/Sync/SyncKeptConnection.h"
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

using KeptPtr = std::shared_ptr<SyncKeptConnection>;

SyncServerPtr connectionFor(const KeptPtr& kept) {
  return kept ? kept->Take() : std::make_shared<SyncServer>();
}

// Queues the call's request on the server's connection; the row's reader and then onDone
// get its reply. Once the reply is read the connection goes back to the kept one, so that
// the call onDone starts may take it.
void dispatch(const SyncServerPtr& server, const KeptPtr& kept, const Call& call,
              ITransferDetails* details, void* container, DoneHandler onDone,
              ErrorHandler onError) {
  server->DispatchAsync(
      &call, server, details, kept ? kept->Guard() : nullptr,
      [server, kept, details, container, read = call.read,
       onDone = std::move(onDone)](response& reply) {
        // The bag and its containers went with the calls' owner.
        if (kept && kept->OwnerGone()) return;
        if (read) read(details, reply, container);
        if (kept) kept->Give(server);
        if (onDone) onDone();
      },
      std::move(onError));
}

// Null when nothing was sent: a kept token needed no request (onDone has run).
SyncServerPtr signIn(const Call& call, ITransferDetails* details, const KeptPtr& kept,
                     DoneHandler onDone, ErrorHandler onError) {
  std::wstring token;
  if (!details || Transfer::GetString(*details, Transfer::kAuthToken, token) != Transfer::errNone ||
      token.empty()) {
    auto server = connectionFor(kept);
    dispatch(server, kept, call, details, nullptr, std::move(onDone), std::move(onError));
    return server;
  }
  std::int64_t expiry = 0;
  if (details->GetInfo(Transfer::kExpiration, expiry) != Transfer::errNone) expiry = 0;
  if (expiry - nowInSeconds() * 1000 > kTokenReuseMargin) {
    if (onDone) onDone();
    return {};
  }
  auto server = connectionFor(kept);
  // A failed renewal, for whatever reason, is followed by one full sign-in on the same
  // connection; only its error reaches the caller.
  ErrorHandler fallBack = [server, kept, row = &call, details, onDone, onError](
                              const CSoapException& failure, ITransferDetails* bag) {
    if (kept && kept->OwnerGone()) {
      if (onError) onError(failure, bag);
      return;
    }
    dispatch(server, kept, *row, details, nullptr, onDone, onError);
  };
  dispatch(server, kept, kRefreshAuthentication, details, nullptr, std::move(onDone),
           std::move(fallBack));
  return server;
}

// False when the bag cannot make the call (it lacks the row's container): nothing started.
bool start(const Call& call, ITransferDetails* details, const KeptPtr& kept, DoneHandler onDone,
           ErrorHandler onError, SyncServerPtr* started) {
  if (call.policy == Policy::signIn) {
    SyncServerPtr server = signIn(call, details, kept, std::move(onDone), std::move(onError));
    if (started) *started = std::move(server);
    return true;
  }
  void* container = nullptr;
  if (call.container &&
      (!details || details->GetInfo(call.container, &container) != Transfer::errNone || !container))
    return false;
  if (call.empty) call.empty(container);
  auto server = connectionFor(kept);
  dispatch(server, kept, call, details, container, std::move(onDone), std::move(onError));
  if (started) *started = std::move(server);
  return true;
}

}  // namespace

SyncServerPtr Start(const Call& call, ITransferDetails* details, DoneHandler onDone,
                    ErrorHandler onError) {
  SyncServerPtr server;
  (void)start(call, details, nullptr, std::move(onDone), std::move(onError), &server);
  return server;
}

bool Start(const std::shared_ptr<SyncKeptConnection>& connection, const Call& call,
           ITransferDetails* details, DoneHandler onDone, ErrorHandler onError,
           SyncServerPtr* started) {
  return start(call, details, connection, std::move(onDone), std::move(onError), started);
}

bool Repeatable(const Call& call) {
  const std::string_view name = call.wireName ? call.wireName : "";
  const std::size_t dot = name.find('.');
  const std::string_view function = dot == std::string_view::npos ? name : name.substr(dot + 1);
  return function.starts_with("get") || function.starts_with("list");
}

std::filesystem::path DownloadPath(const std::string& guid) {
  if (!IsPlainFileName(guid)) return {};
  const std::filesystem::path folder = SyncTransportOptions::Current().DownloadFolder();
  return folder.empty() ? std::filesystem::path() : folder / guid;
}

}  // namespace OZWebSync
