#include "engine/keyring.h"

// libsecret (and through it GLib and GDBus) is reached from this file alone.
#include <libsecret/secret.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace engine {

namespace {

std::atomic<long long> timeoutMs{1500};

struct Unref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using Ref = std::unique_ptr<T, Unref>;

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

struct ValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using Value = std::unique_ptr<SecretValue, ValueUnref>;

struct ListFree {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ListFree>;

struct TableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Table = std::unique_ptr<GHashTable, TableUnref>;

// Cancels a call that overruns. libsecret's synchronous calls take no time limit,
// but every one of them stops at its GCancellable, which may be cancelled from any
// thread.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds limit) : cancellable_(g_cancellable_new()) {
    watchdog_ = std::thread([this, limit] {
      std::unique_lock lock(mutex_);
      if (!wake_.wait_for(lock, limit, [this] { return done_; })) {
        expired_ = true;
        g_cancellable_cancel(cancellable_.get());
      }
    });
  }
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    watchdog_.join();
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  GCancellable* get() const { return cancellable_.get(); }
  bool expired() {
    std::lock_guard lock(mutex_);
    return expired_;
  }

 private:
  Ref<GCancellable> cancellable_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false, expired_ = false;
  std::thread watchdog_;
};

// The session bus's address, or empty when there is none. GLib's own last resort
// (autolaunch) would start a bus of its own, which a game has no business doing.
std::string sessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  std::string path = std::string(runtime) + "/bus";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  return "unix:path=" + path;
}

// What one process knows of its session bus's keyring: the service it opened (with a
// session, whose key exchange is most of a call's cost), and the buses on which the
// keyring did not answer, with the reason: asked once per process.
struct State {
  std::mutex mutex;
  std::string bus;
  Ref<SecretService> service;
  std::map<std::string, std::string> dead;
};

// Never destroyed: the service may not be released while the process ends, when
// GLib's own threads may still be running.
State& state() {
  static State& s = *new State;
  return s;
}

const SecretSchema* schema() {
  static const SecretSchema s = [] {
    SecretSchema s{};
    s.name = "org.rinkshot.Secret";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"installation", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[2] = {"name", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &s;
}

Keyring::Answer noKeyring(std::string why) {
  return {Keyring::Status::NoKeyring, {}, std::move(why)};
}

// One call: the bus, the service with a session open (secrets travel encrypted), the
// entry's attributes, and the deadline over all of it.
struct Call {
  GCancellable* cancel = nullptr;
  Ref<SecretService> service;
  Table attributes;
  std::string name, installation;

  Keyring::Answer failed(GError* raw, const char* what) {
    Error e(raw);
    return noKeyring(std::string(what) + (e ? std::string(": ") + e->message : std::string()));
  }
};

template <class Body>
Keyring::Answer run(const std::string& installation, std::string_view name, Body&& body) {
  if (installation.empty()) return noKeyring("no installation folder");
  const std::string bus = sessionBus();
  State& st = state();
  std::lock_guard lock(st.mutex);
  if (auto it = st.dead.find(bus); it != st.dead.end()) return noKeyring(it->second);
  if (bus.empty()) {
    st.dead.emplace(bus, "no session bus");
    Keyring::Answer answer = noKeyring("no session bus");
    answer.firstTime = true;
    return answer;
  }
  if (st.service && (st.bus != bus || g_dbus_connection_is_closed(g_dbus_proxy_get_connection(
                                          reinterpret_cast<GDBusProxy*>(st.service.get())))))
    st.service.reset();
  Deadline deadline(Keyring::timeout());
  Keyring::Answer answer = [&] {
    Call call;
    call.cancel = deadline.get();
    GError* err = nullptr;
    if (!st.service) {
      Ref<GDBusConnection> connection(g_bus_get_sync(G_BUS_TYPE_SESSION, call.cancel, &err));
      if (!connection) return call.failed(err, "no session bus");
      // The bus going away must not end the game (GLib's default for this connection).
      g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
      st.service.reset(secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                                SECRET_SERVICE_OPEN_SESSION, call.cancel, &err));
      if (!st.service) return call.failed(err, "no keyring service");
      st.bus = bus;
    }
    call.service.reset(static_cast<SecretService*>(g_object_ref(st.service.get())));
    call.name = std::string(name);
    call.installation = installation;
    call.attributes.reset(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(call.attributes.get(), const_cast<char*>("application"),
                        const_cast<char*>("rinkshot"));
    g_hash_table_insert(call.attributes.get(), const_cast<char*>("installation"),
                        call.installation.data());
    g_hash_table_insert(call.attributes.get(), const_cast<char*>("name"), call.name.data());
    return body(call);
  }();
  if (deadline.expired())
    answer = noKeyring("the keyring did not answer within " +
                       std::to_string(Keyring::timeout().count()) + " ms");
  if (answer.status == Keyring::Status::NoKeyring) {
    st.service.reset();
    st.dead.emplace(bus, answer.why);
    answer.firstTime = true;
  }
  return answer;
}

// The entries of this installation under the name, in every collection.
ItemList search(Call& call, SecretSearchFlags flags, GError** err) {
  return ItemList(secret_service_search_sync(call.service.get(), schema(), call.attributes.get(),
                                             SecretSearchFlags(flags | SECRET_SEARCH_ALL),
                                             call.cancel, err));
}

}  // namespace

Keyring::Keyring(std::string installation) : installation_(std::move(installation)) {}

std::chrono::milliseconds Keyring::timeout() {
  return std::chrono::milliseconds(timeoutMs.load());
}
void Keyring::setTimeout(std::chrono::milliseconds limit) {
  timeoutMs = limit.count();
}

void Keyring::forgetBuses() {
  State& st = state();
  std::lock_guard lock(st.mutex);
  st.dead.clear();
  st.service.reset();
}

Keyring::Answer Keyring::store(std::string_view name, std::string_view label,
                               std::string_view secret) const {
  return run(installation_, name, [&](Call& call) {
    GError* err = nullptr;
    // The default collection only, and only unlocked: unlocking it would mean a prompt.
    Ref<SecretCollection> collection(secret_collection_for_alias_sync(
        call.service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, call.cancel, &err));
    if (!collection) return call.failed(err, "no default keyring");
    if (secret_collection_get_locked(collection.get())) return noKeyring("the keyring is locked");
    Value value(secret_value_new(secret.data(), gssize(secret.size()), "text/plain"));
    const std::string text(label);
    Ref<SecretItem> item(secret_item_create_sync(collection.get(), schema(), call.attributes.get(),
                                                 text.c_str(), value.get(),
                                                 SECRET_ITEM_CREATE_REPLACE, call.cancel, &err));
    if (!item) return call.failed(err, "the keyring did not store the entry");
    return Answer{Status::Ok, {}, {}};
  });
}

Keyring::Answer Keyring::lookup(std::string_view name) const {
  return run(installation_, name, [&](Call& call) {
    GError* err = nullptr;
    ItemList items = search(call, SECRET_SEARCH_LOAD_SECRETS, &err);
    if (err) return call.failed(err, "the keyring did not search");
    bool locked = false;
    for (GList* l = items.get(); l; l = l->next) {
      auto* item = static_cast<SecretItem*>(l->data);
      if (secret_item_get_locked(item)) {
        locked = true;
        continue;
      }
      if (Value value{secret_item_get_secret(item)}) {
        gsize size = 0;
        const gchar* bytes = secret_value_get(value.get(), &size);
        return Answer{Status::Ok, std::string(bytes, size), {}};
      }
    }
    return locked ? noKeyring("the keyring is locked") : Answer{Status::Missing, {}, {}};
  });
}

Keyring::Answer Keyring::remove(std::string_view name) const {
  return run(installation_, name, [&](Call& call) {
    GError* err = nullptr;
    ItemList items = search(call, SECRET_SEARCH_NONE, &err);
    if (err) return call.failed(err, "the keyring did not search");
    bool locked = false, removed = false;
    for (GList* l = items.get(); l; l = l->next) {
      auto* item = static_cast<SecretItem*>(l->data);
      if (secret_item_get_locked(item)) {
        locked = true;
        continue;
      }
      if (!secret_item_delete_sync(item, call.cancel, &err))
        return call.failed(err, "the keyring kept the entry");
      removed = true;
    }
    if (locked) return noKeyring("the keyring is locked");
    return Answer{removed ? Status::Ok : Status::Missing, {}, {}};
  });
}

}  // namespace engine
