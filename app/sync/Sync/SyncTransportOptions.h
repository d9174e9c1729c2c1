#pragma once

#include <filesystem>
#include <string>

// How the sync client's connections reach the service: time-outs, the certificates it
// trusts and where downloads land. One set per runtime; tests install their own.
struct SyncTransportOptions {
  // Seconds; a part of a second is honoured.
  double connectTimeout = 30;
  double receiveTimeout = 600;
  // The certificates that may sign the service's: this file when set, else the file
  // "cacerts.pem" of the application's resources when there is one, else the system's
  // store.
  std::string caFile;
  // Where downloads land: a folder of the user's own inside the temporary folder when
  // empty.
  std::filesystem::path downloadFolder;

  // The download folder in force: the one set, else a folder of the user's own (created
  // owner-only) in the temporary folder; empty when that cannot be had safely.
  std::filesystem::path DownloadFolder() const;

  // The options in force for the current runtime.
  static SyncTransportOptions Current();
  static void Install(const SyncTransportOptions& options);
};
