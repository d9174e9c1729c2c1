/*
 * Runs a D-Bus object on the session bus through GIO and turns incoming method calls into handler
 * calls on plain Values. RunSessionService parses the introspection XML, points gRunning at a
 * state on its own stack and blocks in a main loop; from that loop GIO calls OnBus to register the
 * interfaces, OnCall for a method call and OnNameLost when the name goes. OnCall reads the
 * arguments with FromVariant and shapes the handler's answer to the declared signature with
 * ToVariant. The callbacks share the run's state through gRunning, so one service can run at a
 * time.
 */
#include "pf/dbus/SessionService.h"

#include <gio/gio.h>

#include <memory>

namespace pf::dbus {

namespace {

// Loop and node are created and released by RunSessionService; handler points at the caller's
// object, which outlives the blocking call. Callbacks leave the outcome in status and why.
struct Running {
  GMainLoop* loop = nullptr;
  GDBusNodeInfo* node = nullptr;
  const MethodHandler* handler = nullptr;
  double idleExitSeconds = 0;
  guint idleSource = 0;
  int status = 0;
  std::string why;
  std::vector<guint> registrations;
};

Running* gRunning = nullptr;

// Recurses into containers and copies texts, so v may be released afterwards. A tuple of "a" and
// uint32 7 becomes an array holding the text "a" and the integer 7.
Value FromVariant(GVariant* v) {
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) ||
      g_variant_is_of_type(v, G_VARIANT_TYPE_OBJECT_PATH) ||
      g_variant_is_of_type(v, G_VARIANT_TYPE_SIGNATURE))
    return Value(std::string(g_variant_get_string(v, nullptr)));
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN)) return Value(g_variant_get_boolean(v) != 0);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32))
    return Value(static_cast<std::int64_t>(g_variant_get_uint32(v)));
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT32))
    return Value(static_cast<std::int64_t>(g_variant_get_int32(v)));
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT64))
    return Value(static_cast<std::int64_t>(g_variant_get_int64(v)));
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT64))
    return Value(static_cast<std::int64_t>(g_variant_get_uint64(v)));
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_DOUBLE)) return Value(g_variant_get_double(v));
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(v);
    Value value = FromVariant(inner);
    g_variant_unref(inner);
    return value;
  }
  // Must come before the container test: a dictionary is also an array of entries and would
  // otherwise be read as an array of pairs.
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_DICTIONARY)) {
    Value::Dictionary dict;
    const gsize n = g_variant_n_children(v);
    for (gsize i = 0; i < n; ++i) {
      GVariant* entry = g_variant_get_child_value(v, i);
      GVariant* key = g_variant_get_child_value(entry, 0);
      GVariant* value = g_variant_get_child_value(entry, 1);
      // Entries with other key types are left out, so an a{us} gives an empty dictionary.
      if (g_variant_is_of_type(key, G_VARIANT_TYPE_STRING))
        dict[g_variant_get_string(key, nullptr)] = FromVariant(value);
      g_variant_unref(value);
      g_variant_unref(key);
      g_variant_unref(entry);
    }
    return Value(std::move(dict));
  }
  if (g_variant_is_container(v)) {
    Value::Array items;
    const gsize n = g_variant_n_children(v);
    for (gsize i = 0; i < n; ++i) {
      GVariant* child = g_variant_get_child_value(v, i);
      items.push_back(FromVariant(child));
      g_variant_unref(child);
    }
    return Value(std::move(items));
  }
  // Types without a branch, such as a byte or a 16-bit number, become an empty Value.
  return Value();
}

// The value as the type asks, floating; null when it does not fit.
GVariant* ToVariant(const Value& value, const GVariantType* type) {
  // The declared type decides the result, not the Value's own: where a string is asked for, a
  // Value without text gives an empty string, not null.
  if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING)) {
    const std::string* s = value.ifString();
    return g_variant_new_string(s ? s->c_str() : "");
  }
  if (g_variant_type_equal(type, G_VARIANT_TYPE_BOOLEAN))
    return g_variant_new_boolean(value.boolValue());
  if (g_variant_type_equal(type, G_VARIANT_TYPE_UINT32))
    return g_variant_new_uint32(static_cast<guint32>(value.integerValue()));
  if (g_variant_type_equal(type, G_VARIANT_TYPE_INT32))
    return g_variant_new_int32(static_cast<gint32>(value.integerValue()));
  if (g_variant_type_equal(type, G_VARIANT_TYPE_DOUBLE))
    return g_variant_new_double(value.realValue());
  if (g_variant_type_equal(type, G_VARIANT_TYPE_VARIANT)) {
    // Texts, numbers and truth values as themselves.
    if (value.ifString())
      return g_variant_new_variant(g_variant_new_string(value.ifString()->c_str()));
    if (value.type() == Value::Type::Bool)
      return g_variant_new_variant(g_variant_new_boolean(value.boolValue()));
    // The inner type follows the Value here, so the integer 5 goes out as an int64.
    if (value.type() == Value::Type::Integer)
      return g_variant_new_variant(g_variant_new_int64(value.integerValue()));
    return g_variant_new_variant(g_variant_new_string(""));
  }
  if (g_variant_type_is_dict_entry(type)) return nullptr;
  if (g_variant_type_is_array(type)) {
    const GVariantType* element = g_variant_type_element(type);
    GVariantBuilder builder;
    g_variant_builder_init(&builder, type);
    if (g_variant_type_is_dict_entry(element)) {
      const GVariantType* valueType = g_variant_type_next(g_variant_type_key(element));
      if (const Value::Dictionary* dict = value.ifDictionary())
        for (const auto& [key, item] : *dict)
          g_variant_builder_add_value(&builder,
                                      g_variant_new_dict_entry(g_variant_new_string(key.c_str()),
                                                               ToVariant(item, valueType)));
    } else if (const Value::Array* items = value.ifArray()) {
      // An item that converts to null is left out; in a tuple it fails the whole value.
      for (const Value& item : *items)
        if (GVariant* v = ToVariant(item, element)) g_variant_builder_add_value(&builder, v);
    }
    // The builder was started with the full type, so a Value of another kind still ends as a valid
    // empty array.
    return g_variant_builder_end(&builder);
  }
  if (g_variant_type_is_tuple(type)) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, type);
    const Value::Array* items = value.ifArray();
    std::size_t i = 0;
    // Walks the types, not the items: for (si), a one-item array gets an empty Value for the i,
    // and a third item would be dropped.
    for (const GVariantType* t = g_variant_type_first(type); t; t = g_variant_type_next(t), ++i) {
      GVariant* v = ToVariant(items && i < items->size() ? (*items)[i] : Value(), t);
      if (!v) {
        // Frees the children already added, since this builder is never ended.
        g_variant_builder_clear(&builder);
        return nullptr;
      }
      g_variant_builder_add_value(&builder, v);
    }
    return g_variant_builder_end(&builder);
  }
  return nullptr;
}

gboolean OnIdle(gpointer) {
  if (gRunning) {
    // Returning G_SOURCE_REMOVE destroys the source, so its id is cleared to keep
    // RunSessionService from removing it again.
    gRunning->idleSource = 0;
    g_main_loop_quit(gRunning->loop);
  }
  return G_SOURCE_REMOVE;
}

// Replaces the pending timeout, so idle time counts from the arrival of the last call, or from the
// start when none came. An idleExitSeconds of 1.5 gives 1500 ms.
void RestartIdle() {
  if (!gRunning || gRunning->idleExitSeconds <= 0) return;
  if (gRunning->idleSource) g_source_remove(gRunning->idleSource);
  gRunning->idleSource =
      g_timeout_add(static_cast<guint>(gRunning->idleExitSeconds * 1000), OnIdle, nullptr);
}

// Each return path passes the invocation to one g_dbus_method_invocation_return function, which
// consumes it; it must not be used after that.
void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar* interfaceName,
            const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
            gpointer) {
  RestartIdle();
  if (!gRunning || !gRunning->handler) {
    g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED,
                                                  "not serving");
    return;
  }
  const Value args = FromVariant(parameters);
  Reply reply;
  try {
    reply = (*gRunning->handler)(interfaceName, method,
                                 args.ifArray() ? *args.ifArray() : Value::Array{});
  } catch (const std::exception& e) {
    // An exception must not unwind through GLib's C frames, so it becomes an error reply.
    reply.errorName = "org.freedesktop.DBus.Error.Failed";
    reply.errorMessage = e.what();
  }
  if (!reply.errorName.empty()) {
    g_dbus_method_invocation_return_dbus_error(invocation, reply.errorName.c_str(),
                                               reply.errorMessage.c_str());
    return;
  }
  const GDBusMethodInfo* info = g_dbus_method_invocation_get_method_info(invocation);
  GVariantBuilder out;
  // This type leaves the members open, so the builder accepts whatever the signature asks for
  // below.
  g_variant_builder_init(&out, G_VARIANT_TYPE_TUPLE);
  std::size_t i = 0;
  // The null-terminated list of out arguments drives the answer. With two of them, a third reply
  // value is dropped and a missing second is made from an empty Value; with none, the answer is an
  // empty tuple.
  for (GDBusArgInfo** arg = info && info->out_args ? info->out_args : nullptr; arg && *arg;
       ++arg, ++i) {
    GVariantType* type = g_variant_type_new((*arg)->signature);
    GVariant* v = ToVariant(i < reply.values.size() ? reply.values[i] : Value(), type);
    g_variant_type_free(type);
    if (!v) {
      g_variant_builder_clear(&out);
      g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED,
                                                    "the answer does not fit its signature");
      return;
    }
    g_variant_builder_add_value(&out, v);
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_builder_end(&out));
}

const GDBusInterfaceVTable kVTable = {OnCall, nullptr, nullptr, {}};

// GIO calls this once connected and before it asks for the name, so the object is in place when
// others can find it by name.
void OnBus(GDBusConnection* connection, const gchar* name, gpointer data) {
  auto* options = static_cast<const ServiceOptions*>(data);
  for (GDBusInterfaceInfo** iface = gRunning->node->interfaces; iface && *iface; ++iface) {
    GError* error = nullptr;
    const guint id = g_dbus_connection_register_object(connection, options->objectPath.c_str(),
                                                       *iface, &kVTable, nullptr, nullptr, &error);
    // An id of 0 means failure; quitting the loop lets RunSessionService return status 1 with this
    // text.
    if (!id) {
      gRunning->status = 1;
      gRunning->why = error ? error->message : "the object cannot be served";
      if (error) g_error_free(error);
      g_main_loop_quit(gRunning->loop);
      return;
    }
    gRunning->registrations.push_back(id);
  }
  (void)name;
}

void OnNameLost(GDBusConnection* connection, const gchar* name, gpointer) {
  if (!gRunning) return;
  // GIO passes a null connection when the bus cannot be reached. Once interfaces are registered, a
  // loss stops the loop and leaves the status as it is.
  if (!connection || gRunning->registrations.empty()) {
    gRunning->status = 1;
    gRunning->why = std::string("the name ") + name + " cannot be had on the session bus";
  }
  g_main_loop_quit(gRunning->loop);
}

}  // namespace

int RunSessionService(const ServiceOptions& options, const MethodHandler& handler,
                      std::string& why) {
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(options.introspectionXml.c_str(), &error);
  if (!node) {
    why = error ? error->message : "the interfaces do not read";
    if (error) g_error_free(error);
    return 1;
  }
  Running running;
  running.loop = g_main_loop_new(nullptr, FALSE);
  running.node = node;
  running.handler = &handler;
  running.idleExitSeconds = options.idleExitSeconds;
  // Set before the name is asked for, because the callbacks that run from the loop below read it.
  gRunning = &running;
  const guint owner =
      g_bus_own_name(G_BUS_TYPE_SESSION, options.busName.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                     OnBus, nullptr, OnNameLost, const_cast<ServiceOptions*>(&options), nullptr);
  RestartIdle();
  g_main_loop_run(running.loop);
  g_bus_unown_name(owner);
  // Still pending unless the idle timeout itself ended the run; left behind, it could fire in a
  // later loop and quit that one.
  if (running.idleSource) g_source_remove(running.idleSource);
  g_main_loop_unref(running.loop);
  g_dbus_node_info_unref(node);
  gRunning = nullptr;
  why = running.why;
  return running.status;
}

// The loop returns only after the current dispatch, so a handler that calls this still has its
// reply passed on by OnCall.
void QuitSessionService() {
  if (gRunning) g_main_loop_quit(gRunning->loop);
}

}  // namespace pf::dbus
