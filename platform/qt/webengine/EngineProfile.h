#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

#include <string>

class QWebEngineProfile;

namespace pf::qt {

struct WebEngineStart;

// The one profile of the process's pages, made at the first page: off the record (nothing
// kept on disk), its cookies copied into the session's store (pf::CookieStorage) as they are
// set. The engine starts with it, reaching the network only for the pages it is asked for.
QWebEngineProfile& webEngineProfile(const WebEngineStart& start);

// Whether the chain a server presented for host leads to one of the certificates of the
// PEM file, naming host, within its dates, for a server's use.
bool chainTrustedBy(const QList<QSslCertificate>& chain, const QString& host,
                    const std::string& pemFile);

}  // namespace pf::qt
