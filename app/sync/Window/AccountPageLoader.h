#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

// What the account web dialog hears from the page it shows.
class AccountPageClient {
 public:
  virtual ~AccountPageClient() = default;
  // The main frame starts loading a page.
  virtual void pageDidStartLoading() = 0;
  // A frame finished loading.
  virtual void pageDidFinishLoading() = 0;
  // The main frame could not be loaded: the URL loading system's code and its text.
  virtual void pageDidFail(int code, const std::wstring& description) = 0;
  // A method of the script object "external", called by the page at pageUrl; its answer,
  // when it has one.
  virtual std::optional<std::wstring> pageCallsExternal(const std::string& pageUrl,
                                                        const std::string& name,
                                                        const std::wstring* argument) = 0;
  // The page asks for a new window on this address.
  virtual void pageOpensWindow(const std::string& url) = 0;
  // The page's script shows an alert.
  virtual void pageAlert(const std::wstring& text) = 0;
};

// The web view of the account web dialog: loads pages of the account site over HTTPS
// whose certificate the system trusts, and reports to its client on the main thread.
// This program has no web engine of its own: until one is installed there is no loader,
// and the dialog that needs one is not offered.
class AccountPageLoader {
 public:
  // Certificate failures of the URL loading system.
  static constexpr int kCertificateDateBad = -1201;
  static constexpr int kCertificateUntrusted = -1202;
  static constexpr int kCertificateRootUnknown = -1203;
  static constexpr int kCertificateNotYetValid = -1204;

  virtual ~AccountPageLoader() = default;
  virtual void load(const std::string& url, AccountPageClient& client) = 0;
  // Stops loading; the client hears nothing more.
  virtual void stop() = 0;

  using Factory = std::function<std::unique_ptr<AccountPageLoader>()>;
  // The installed maker of loaders (empty: none).
  static Factory& Installed();
  static bool Available() { return static_cast<bool>(Installed()); }
};
