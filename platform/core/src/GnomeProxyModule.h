#pragma once

namespace pf {

// GNOME's proxy settings are read through GIO in a module of its own (platform/core/gsettings),
// loaded at the first read, so that programs start without GIO. The entry hands each value
// of org.gnome.system.proxy and its "http" and "https" children to `put` as key and text
// ("mode", "use-same-proxy", "ignore-hosts" once per host, "http.host", "http.port",
// "https.host", "https.port"); it answers false when the schema is not installed. The values
// are read from the desktop's store, or from the GSettings key file `keyfile` when it is not
// null. The proxy's stored password is never read.
using GnomeProxyPut = void (*)(void* context, const char* key, const char* value);
using GnomeProxyEntry = bool (*)(const char* keyfile, GnomeProxyPut put, void* context);
inline constexpr const char* kGnomeProxyEntry = "pf_ReadGnomeProxy";

}  // namespace pf
