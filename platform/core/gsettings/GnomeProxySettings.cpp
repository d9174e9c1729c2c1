/*
 * Reads the desktop's proxy settings through GSettings and passes them to the caller's callback as
 * pairs of name and text. pf_ReadGnomeProxy looks up the schemas, reads the general keys, then has
 * putServer read host and port for http and https over the same backend. Strings from GSettings
 * are freed once the callback returns, so it must copy what it keeps. The macro has to be defined
 * before gsettingsbackend.h, which refuses to compile without it.
 */
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <memory>
#include <string>

#include "platform/core/src/GnomeProxyModule.h"

namespace {

constexpr const char* kSchema = "org.gnome.system.proxy";

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Owned = std::unique_ptr<T, ObjectUnref>;

// Schemas are reference counted but are not GObjects, so ObjectUnref cannot release them.
struct SchemaUnref {
  void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};

// Settings of the schema at its path, through the key file's backend when there is one.
Owned<GSettings> settingsOf(GSettingsSchema* schema, GSettingsBackend* backend) {
  const char* path = g_settings_schema_get_path(schema);
  return Owned<GSettings>(backend ? g_settings_new_full(schema, backend, path)
                                  : g_settings_new_full(schema, nullptr, nullptr));
}

// Returns a reference the caller must release, or null when the schema is not installed. Looking
// first matters because g_settings_new ends the program on an unknown schema. TRUE searches the
// parent sources too.
GSettingsSchema* lookup(const char* id) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  return source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
}

void putServer(GSettingsSchema* schema, GSettingsBackend* backend, const std::string& prefix,
               pf::GnomeProxyPut put, void* context) {
  // Without the schema, neither host nor port is reported. Otherwise a prefix of "http" gives
  // "http.host" and "http.port", the port as decimal text.
  if (!schema) return;
  const Owned<GSettings> settings = settingsOf(schema, backend);
  gchar* host = g_settings_get_string(settings.get(), "host");
  put(context, (prefix + ".host").c_str(), host ? host : "");
  g_free(host);
  const int port = g_settings_get_int(settings.get(), "port");
  put(context, (prefix + ".port").c_str(), std::to_string(port).c_str());
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool pf_ReadGnomeProxy(const char* keyfile,
                                                                         pf::GnomeProxyPut put,
                                                                         void* context) {
  const std::unique_ptr<GSettingsSchema, SchemaUnref> proxy(lookup(kSchema));
  // Returns before the first put, so false means that the callback was not called.
  if (!proxy) return false;
  const std::unique_ptr<GSettingsSchema, SchemaUnref> http(lookup("org.gnome.system.proxy.http"));
  const std::unique_ptr<GSettingsSchema, SchemaUnref> https(lookup("org.gnome.system.proxy.https"));
  // A key file answers as GNOME's store would, keys under their paths ("[system/proxy]").
  Owned<GSettingsBackend> backend(keyfile ? g_keyfile_settings_backend_new(keyfile, "/", nullptr)
                                          : nullptr);

  const Owned<GSettings> settings = settingsOf(proxy.get(), backend.get());
  gchar* mode = g_settings_get_string(settings.get(), "mode");
  put(context, "mode", mode ? mode : "");
  g_free(mode);
  // Reading a key that the schema lacks would end the program, so the key is checked first.
  if (g_settings_schema_has_key(proxy.get(), "use-same-proxy"))
    put(context, "use-same-proxy",
        g_settings_get_boolean(settings.get(), "use-same-proxy") ? "true" : "false");
  // The callback gets the same name once per host, and not at all for an empty list.
  gchar** ignored = g_settings_get_strv(settings.get(), "ignore-hosts");
  for (gchar** each = ignored; each && *each; ++each)
    put(context, "ignore-hosts", *each);
  g_strfreev(ignored);
  putServer(http.get(), backend.get(), "http", put, context);
  putServer(https.get(), backend.get(), "https", put, context);
  return true;
}
