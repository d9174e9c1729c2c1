#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

struct soap;

class CWebServiceLog;

// What one connection's SOAP context carries besides the library's own state (its user
// pointer names it): the switches and files of the call being made, the socket as the
// cancelling thread may reach it, and the log.
struct CSoapCallState {
  // The state of a context, or null for a context made elsewhere.
  static CSoapCallState* Of(struct soap* soap);

  // The deployment's key and secret that the sign-in request carries (never built in).
  std::wstring devKey;
  std::wstring secret;

  // Downloads: every attachment of a reply goes to this file name in the download folder.
  std::string downloadName;
  std::filesystem::path downloadFolder;
  // Uploads: the file being streamed, closed by the stream's close or after the send.
  std::FILE* uploadFile = nullptr;

  // Cancelling: the flag, and the socket as shutdown may reach it. The socket is closed
  // only by the thread that runs the call, under the lock, so its number cannot be reused
  // while a cancel looks at it.
  std::atomic<bool> cancelled{false};
  std::mutex socketLock;
  int socket = -1;

  // The call's log, or null when logs are off.
  CWebServiceLog* log = nullptr;

  // The library's own transport hooks, which the connection's wrap.
  int (*sendBytes)(struct soap*, const char*, std::size_t) = nullptr;
  std::size_t (*receiveBytes)(struct soap*, char*, std::size_t) = nullptr;
  int (*openSocket)(struct soap*, const char*, const char*, int) = nullptr;
  int (*closeSocket)(struct soap*, int) = nullptr;
};
