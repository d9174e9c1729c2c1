// The pages of the browser engine (Qt WebEngine) behind pf::WebView, and the module's entry.
#include <QPointer>
#include <QUrl>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "pf/MainQueue.h"
#include "pf/Ref.h"
#include "pf/Runtime.h"
#include "pf/ui/WebView.h"
#include "platform/qt/src/WebEngineModule.h"
#include "platform/qt/webengine/EngineProfile.h"

namespace pf::qt {

namespace {

// What the script object's methods put before their name in the prompt that carries their
// call: the engine hands a prompt to the page synchronously, with the caller's origin.
const QString kScriptCallMarker = QStringLiteral("\x01refloom-call\x01");

// The script that makes the script object in the main frame before the page's own scripts
// run. Names are script identifiers (pf::WebView checks them).
QString scriptObjectSource(const WebPageSettings& settings) {
  QString methods;
  for (const std::string& method : settings.scriptMethods)
    methods += (methods.isEmpty() ? "'" : ", '") + QString::fromStdString(method) + "'";
  return QStringLiteral(R"js((function () {
  var marker = '\u0001refloom-call\u0001';
  var object = {};
  [%1].forEach(function (name) {
    object[name] = function (argument) {
      var given = argument !== undefined && argument !== null;
      var answer = window.prompt(marker + (given ? '1' : '0') + name, given ? String(argument) : '');
      return answer === null ? undefined : answer;
    };
  });
  Object.defineProperty(window, '%2', {value: Object.freeze(object), configurable: false});
})();)js")
      .arg(methods, QString::fromStdString(settings.scriptObject));
}

// "scheme://host[:port]" of a page's origin as the engine gives it.
std::string originText(const QUrl& origin) {
  std::string text = origin.scheme().toStdString() + "://";
  const std::string host = origin.host(QUrl::FullyEncoded).toStdString();
  text += host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (origin.port() >= 0) text += ":" + std::to_string(origin.port());
  return text;
}

// What went wrong with a load, said as a person would read it, the engine's own code after.
std::u16string failureText(const QWebEngineLoadingInfo& info) {
  const QString host = info.url().host();
  QString text;
  if (info.errorDomain() == QWebEngineLoadingInfo::CertificateErrorDomain) {
    text =
        QStringLiteral("The certificate of %1 is not trusted, so its page is not shown.").arg(host);
  } else {
    // Chromium's network error numbers.
    switch (info.errorCode()) {
      case -105:
        text = QStringLiteral("The server %1 cannot be found.").arg(host);
        break;
      case -102:
        text = QStringLiteral("The server %1 refused the connection.").arg(host);
        break;
      case -7:
      case -118:
        text = QStringLiteral("The server %1 did not answer in time.").arg(host);
        break;
      case -106:
        text = QStringLiteral("This computer is not connected to a network.");
        break;
      default:
        text = QStringLiteral("The page at %1 could not be loaded.").arg(host);
    }
  }
  if (!info.errorString().isEmpty()) text += " (" + info.errorString() + ")";
  return text.toStdU16String();
}

class ModulePage;

// The engine's page, answering its scripts' dialogs for the view.
class EnginePage final : public QWebEnginePage {
 public:
  EnginePage(QWebEngineProfile& profile, ModulePage& owner)
      : QWebEnginePage(&profile), owner_(&owner) {}
  void orphan() { owner_ = nullptr; }

 protected:
  void javaScriptAlert(const QUrl& securityOrigin, const QString& message) override;
  bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
  bool javaScriptPrompt(const QUrl& securityOrigin, const QString& message,
                        const QString& defaultValue, QString* result) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                const QString&) override {}
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    // A page may take its frames to other web pages, never to the user's files.
    const QString scheme = url.scheme();
    return scheme == "http" || scheme == "https" || (!isMainFrame && scheme == "about") ||
           (!isMainFrame && scheme == "data");
  }

 private:
  ModulePage* owner_;
};

class ModulePage final : public WebPage {
 public:
  ModulePage(WebView& view, const WebEngineStart& start)
      : view_(view), page_(new EnginePage(webEngineProfile(start), *this)) {
    QObject::connect(page_, &QWebEnginePage::loadingChanged, page_,
                     [this](const QWebEngineLoadingInfo& info) { loadingChanged(info); });
    QObject::connect(page_, &QWebEnginePage::certificateError, page_,
                     [this](const QWebEngineCertificateError& error) { certificateError(error); });
    QObject::connect(page_, &QWebEnginePage::newWindowRequested, page_,
                     [this](QWebEngineNewWindowRequest& request) {
                       // No window of the engine's own: the view's owner decides.
                       const std::string url =
                           request.requestedUrl().toString(QUrl::FullyEncoded).toStdString();
                       report([this, url] { view_.pageOpensWindow(url); });
                     });
  }
  ~ModulePage() override {
    *alive_ = false;
    // Deleted later: the page may be telling of a load right now.
    page_->orphan();
    QObject::disconnect(page_, nullptr, nullptr, nullptr);
    page_->triggerAction(QWebEnginePage::Stop);
    if (widget_) {
      widget_->hide();
      widget_->deleteLater();
    }
    page_->deleteLater();
  }

  void load(const std::string& url, const WebPageSettings& settings) override {
    settings_ = settings;
    stopped_ = false;
    // What the page before reported and the view has not heard yet, it never hears.
    pending_.clear();
    QWebEngineScriptCollection& scripts = page_->scripts();
    scripts.clear();
    if (!settings.scriptObject.empty()) {
      QWebEngineScript script;
      script.setName(QStringLiteral("scriptObject"));
      script.setSourceCode(scriptObjectSource(settings));
      script.setInjectionPoint(QWebEngineScript::DocumentCreation);
      script.setWorldId(QWebEngineScript::MainWorld);
      script.setRunsOnSubFrames(false);
      scripts.insert(script);
    }
    page_->load(QUrl(QString::fromStdString(url), QUrl::StrictMode));
  }

  void stop() override {
    stopped_ = true;
    pending_.clear();
    page_->triggerAction(QWebEnginePage::Stop);
  }

  QWidget* widgetIn(QWidget& parent) {
    if (!widget_) {
      widget_ = new QWebEngineView(&parent);
      widget_->setObjectName(QString::fromLatin1(kWebPageWidgetName));
      widget_->setPage(page_);
    } else if (widget_->parentWidget() != &parent) {
      widget_->setParent(&parent);
    }
    return widget_;
  }

  void scriptAlert(const QString& message) {
    report([this, text = message.toStdU16String()] { view_.pageScriptAlert(text); });
  }

  // A call of the script object is answered now: the script waits for it. What the page
  // reported before it reaches the view first.
  std::optional<std::u16string> scriptCall(const QUrl& origin, const QString& call,
                                           const QString& argument) {
    deliver();
    if (stopped_ || call.size() < 2) return std::nullopt;
    std::optional<std::u16string> given;
    if (call[0] == u'1') given = argument.toStdU16String();
    return view_.pageScriptCall(originText(origin), call.mid(1).toStdString(), given);
  }

 private:
  // The page's reports reach the view from the run loop, in their order, not from inside the
  // engine's own dispatch: a question the view's owner asks then (an alert) is served as any
  // other, with the program's timers and queues running.
  void report(std::function<void()> what) {
    if (stopped_) return;
    pending_.push_back(std::move(what));
    if (scheduled_) return;
    scheduled_ = true;
    Runtime::current().mainQueue().async([this, alive = std::weak_ptr<bool>(alive_)] {
      const std::shared_ptr<bool> live = alive.lock();
      if (!live || !*live) return;
      scheduled_ = false;
      deliver();
    });
  }
  void deliver() {
    const Ref<WebView> keep(&view_);
    const std::shared_ptr<bool> live = alive_;
    while (*live && !pending_.empty() && !stopped_) {
      std::function<void()> next = std::move(pending_.front());
      pending_.pop_front();
      next();
    }
  }

  void loadingChanged(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
      case QWebEngineLoadingInfo::LoadStartedStatus:
        report([this] { view_.pageDidStartLoading(); });
        break;
      case QWebEngineLoadingInfo::LoadSucceededStatus:
        report([this] { view_.pageDidFinishLoading(); });
        break;
      case QWebEngineLoadingInfo::LoadFailedStatus: {
        WebLoadError error;
        error.url = info.url().toString(QUrl::FullyEncoded).toStdString();
        error.kind = info.errorDomain() == QWebEngineLoadingInfo::CertificateErrorDomain
                         ? WebLoadError::Kind::Certificate
                         : WebLoadError::Kind::Network;
        error.description = failureText(info);
        report([this, error] { view_.pageDidFailLoading(error); });
        break;
      }
      case QWebEngineLoadingInfo::LoadStoppedStatus:
        break;
    }
  }

  void certificateError(const QWebEngineCertificateError& reported) {
    QWebEngineCertificateError error = reported;
    // A chain the system does not trust may still lead to a certificate the view was given
    // to trust (a deployment's own authority); anything else wrong with it is refused.
    if (error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid &&
        chainTrustedBy(error.certificateChain(), error.url().host(), settings_.trustedCertificates))
      error.acceptCertificate();
    else
      error.rejectCertificate();
  }

  WebView& view_;
  EnginePage* page_;
  QPointer<QWebEngineView> widget_;
  WebPageSettings settings_;
  bool stopped_ = false;
  std::deque<std::function<void()>> pending_;
  bool scheduled_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

void EnginePage::javaScriptAlert(const QUrl&, const QString& message) {
  if (owner_) owner_->scriptAlert(message);
}

bool EnginePage::javaScriptPrompt(const QUrl& securityOrigin, const QString& message,
                                  const QString& defaultValue, QString* result) {
  // The pages shown here ask the user nothing: a prompt is the script object's call or is
  // refused.
  if (!owner_ || !message.startsWith(kScriptCallMarker)) return false;
  const std::optional<std::u16string> answer =
      owner_->scriptCall(securityOrigin, message.mid(kScriptCallMarker.size()), defaultValue);
  if (!answer) return false;
  *result = QString::fromStdU16String(*answer);
  return true;
}

WebPage* makeModulePage(WebView& view, const WebEngineStart& start) {
  return new ModulePage(view, start);
}

QWidget* modulePageWidget(WebPage& page, QWidget& parent) {
  return static_cast<ModulePage&>(page).widgetIn(parent);
}

}  // namespace

}  // namespace pf::qt

extern "C" __attribute__((visibility("default"))) const pf::qt::WebEngineCalls*
pf_qt_WebEngineCalls() {
  static_assert(std::is_same_v<decltype(&pf_qt_WebEngineCalls), pf::qt::WebEngineEntry>);
  static const pf::qt::WebEngineCalls calls{&pf::qt::makeModulePage, &pf::qt::modulePageWidget};
  return &calls;
}
