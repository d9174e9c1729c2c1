/*
 * Binds the inherited account logic to the proxy's keys, with no default address.
 */
#include "app/core/OZWeb/CProxyPrefs.h"

CProxyPrefs::CProxyPrefs()
    : CSitePrefs(L"Proxy Address", L"", L"Proxy User", L"Proxy Credentials", false, false) {}
