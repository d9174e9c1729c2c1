#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// How the sync client's connections reach the service: time-outs, the certificates it
// trusts and where downloads land. One set per runtime; tests install their own.
struct SyncTransportOptions {
  // Seconds; a part of a second is honoured. The time-outs bound each wait for the network;
  // the deadlines bound a whole call (from its request to its reply's last byte), a call
  // that moves a file, and a whole run, so that a service that answers a byte now and then
  // cannot hold a run without end.
  double connectTimeout = 30;
  double receiveTimeout = 600;
  double callSeconds = 600;
  double transferSeconds = 3600;
  double runSeconds = 4 * 3600;
  // The most bytes of one reply the client holds (a file it downloads does not count):
  // this when set, else the site setting "settings.sync.max-reply-mb" in megabytes, else
  // kDefaultMaxReplyBytes. A reply of 1000 references with their abstracts and notes is a
  // few megabytes; held, a reply takes about ten times its size.
  std::optional<std::uint64_t> maxReplyBytes;
  static constexpr std::uint64_t kDefaultMaxReplyBytes = 32ull << 20;
  // The certificates that may sign the service's: this file when set, else the file
  // "cacerts.pem" of the application's resources when there is one, else the system's
  // store.
  std::string caFile;
  // The file in force: caFile, else the resources' "cacerts.pem"; empty: the system's store.
  std::string CertificateFile() const;
  // Where downloads land: a folder of the user's own inside the temporary folder when
  // empty.
  std::filesystem::path downloadFolder;

  // The download folder in force: the one set, else a folder of the user's own (created
  // owner-only) in the temporary folder; empty when that cannot be had safely.
  std::filesystem::path DownloadFolder() const;

  // The reply bound in force.
  std::uint64_t MaxReplyBytes() const;

  // The options in force for the current runtime.
  static SyncTransportOptions Current();
  static void Install(const SyncTransportOptions& options);
};
