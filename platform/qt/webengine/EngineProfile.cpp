#include "platform/qt/webengine/EngineProfile.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <unistd.h>
#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "pf/CookieStorage.h"
#include "pf/Url.h"
#include "platform/qt/src/WebEngineModule.h"

namespace pf::qt {

namespace {

// Chromium reads its switches from the environment once, as the first profile starts it.
// They are set for that moment only, so that programs started later do not inherit them.
class ChromiumSwitches {
 public:
  explicit ChromiumSwitches(const WebEngineStart& start) {
    keep("QTWEBENGINE_CHROMIUM_FLAGS");
    keep("QTWEBENGINE_DISABLE_SANDBOX");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // Nothing fetched on the engine's own: no prefetching, pings, reports or updates.
    flags +=
        " --disable-background-networking --disable-component-update"
        " --disable-domain-reliability --no-pings --dns-prefetch-disable";
    // The engine's own log stays out of the program's: a page that fails is said to the user.
    flags += " --log-level=3";
    if (start.softwareRendering) flags += " --disable-gpu";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    // Chromium's sandbox cannot start as root: there, and for no one else, it is off.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  ~ChromiumSwitches() {
    for (const auto& [name, value] : kept_)
      if (value)
        qputenv(name, *value);
      else
        qunsetenv(name);
  }
  ChromiumSwitches(const ChromiumSwitches&) = delete;
  ChromiumSwitches& operator=(const ChromiumSwitches&) = delete;

 private:
  void keep(const char* name) {
    kept_.emplace_back(name, qEnvironmentVariableIsSet(name)
                                 ? std::optional<QByteArray>(qgetenv(name))
                                 : std::nullopt);
  }
  std::vector<std::pair<const char*, std::optional<QByteArray>>> kept_;
};

// A cookie the engine keeps, into the session's store as a header of its site would set it.
void keepEngineCookie(const QNetworkCookie& cookie) {
  std::string domain = cookie.domain().toStdString();
  const bool hostOnly = domain.empty() || domain.front() != '.';
  if (!hostOnly) domain.erase(0, 1);
  if (domain.empty() || cookie.name().isEmpty()) return;
  std::string header = cookie.name().toStdString() + "=" + cookie.value().toStdString();
  header += "; Path=" + (cookie.path().isEmpty() ? std::string("/") : cookie.path().toStdString());
  if (!hostOnly) header += "; Domain=" + domain;
  if (cookie.isSecure()) header += "; Secure";
  if (cookie.isHttpOnly()) header += "; HttpOnly";
  if (!cookie.isSessionCookie())
    header += "; Max-Age=" +
              std::to_string(std::max<qint64>(
                  0, QDateTime::currentDateTimeUtc().secsTo(cookie.expirationDate().toUTC())));
  const bool ipv6 =
      QHostAddress(QString::fromStdString(domain)).protocol() == QAbstractSocket::IPv6Protocol;
  const std::string host = ipv6 ? "[" + domain + "]" : domain;
  if (const std::optional<Url> url =
          Url::parse((cookie.isSecure() ? "https://" : "http://") + host + "/"))
    (void)CookieStorage::shared().setCookieFromHeader(*url, header);
}

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
  void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
  void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};

std::unique_ptr<X509, X509Free> x509Of(const QSslCertificate& certificate) {
  const QByteArray der = certificate.toDer();
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
  return std::unique_ptr<X509, X509Free>(d2i_X509(nullptr, &bytes, der.size()));
}

}  // namespace

QWebEngineProfile& webEngineProfile(const WebEngineStart& start) {
  static QWebEngineProfile* const profile = [&start] {
    // The engine's account of its start is no news to the user.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    const ChromiumSwitches switches(start);
    // Without a storage name: off the record, cookies and cache in memory only. It lives as
    // long as the process (pages may outlive any owner).
    auto* made = new QWebEngineProfile(QCoreApplication::instance());
    made->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    made->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    made->setSpellCheckEnabled(false);
    QWebEngineSettings* settings = made->settings();
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    QObject::connect(made->cookieStore(), &QWebEngineCookieStore::cookieAdded, made,
                     &keepEngineCookie);
    return made;
  }();
  return *profile;
}

bool chainTrustedBy(const QList<QSslCertificate>& chain, const QString& host,
                    const std::string& pemFile) {
  if (chain.isEmpty() || pemFile.empty() || host.isEmpty()) return false;
  std::unique_ptr<X509_STORE, X509Free> store(X509_STORE_new());
  if (!store || X509_STORE_load_file(store.get(), pemFile.c_str()) != 1) return false;
  std::unique_ptr<X509, X509Free> leaf = x509Of(chain.front());
  std::unique_ptr<STACK_OF(X509), X509Free> untrusted(sk_X509_new_null());
  if (!leaf || !untrusted) return false;
  for (qsizetype i = 1; i < chain.size(); ++i)
    if (std::unique_ptr<X509, X509Free> link = x509Of(chain[i]);
        !link || !sk_X509_push(untrusted.get(), link.release()))
      return false;
  std::unique_ptr<X509_STORE_CTX, X509Free> context(X509_STORE_CTX_new());
  if (!context || X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), untrusted.get()) != 1)
    return false;
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
  const std::string name = host.toStdString();
  const bool named = QHostAddress(host).isNull()
                         ? X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size()) == 1
                         : X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) == 1;
  if (!named || X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER) != 1) return false;
  return X509_verify_cert(context.get()) == 1;
}

}  // namespace pf::qt
