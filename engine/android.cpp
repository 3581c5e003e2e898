/*
 * Keeps one process-wide table of class definitions by name and answers the calls of class handles
 * from it. A handle looks its class up once, when it is built, and from then on shares ownership
 * of that definition, so later calls no longer touch the table. A class therefore has to be
 * registered before a handle to it is made, and whatever cannot be found is reported as a
 * JavaError.
 */
#include "engine/android.h"

namespace engine::android {
namespace {

// The current activity of this process: nothing to do on its own, it is handed to
// plug-ins as their context.
class Activity : public JavaObject {
 public:
  JavaValue call(const std::string& method, const JavaArgs&) override {
    throw JavaError("Activity has no method " + method);
  }
};

// Filled on first use, so the player class is present before the first registration or lookup can
// reach the map.
std::map<std::string, std::shared_ptr<const JavaClassDefinition>>& registry() {
  static std::map<std::string, std::shared_ptr<const JavaClassDefinition>> classes = [] {
    std::map<std::string, std::shared_ptr<const JavaClassDefinition>> m;
    JavaClassDefinition player;
    player.staticFields[kCurrentActivityField] = std::shared_ptr<JavaObject>(std::make_shared<Activity>());
    m[kPlayerClass] = std::make_shared<const JavaClassDefinition>(std::move(player));
    return m;
  }();
  return classes;
}

}  // namespace

void registerClass(const std::string& name, JavaClassDefinition definition) {
  // Replaces a definition already held under this name; handles made earlier go on using the old
  // one, which they keep alive.
  registry()[name] = std::make_shared<const JavaClassDefinition>(std::move(definition));
}

void unregisterClass(const std::string& name) { registry().erase(name); }

JavaClass::JavaClass(const std::string& name) : name_(name) {
  auto it = registry().find(name);
  if (it == registry().end()) throw JavaError("ClassNotFoundException: " + name);
  definition_ = it->second;
}

const JavaClassDefinition& JavaClass::definition() const {
  // Calls, field reads and construction all fetch the definition here, so a released handle throws
  // instead of following a null pointer.
  if (!definition_) throw JavaError("class handle " + name_ + " was released");
  return *definition_;
}

JavaValue JavaClass::callStatic(const std::string& method, const JavaArgs& args) const {
  const auto& d = definition();
  auto it = d.statics.find(method);
  if (it == d.statics.end()) throw JavaError("NoSuchMethodError: " + name_ + "." + method);
  return it->second(args);
}

JavaValue JavaClass::getStatic(const std::string& field) const {
  const auto& d = definition();
  auto it = d.staticFields.find(field);
  if (it == d.staticFields.end()) throw JavaError("NoSuchFieldError: " + name_ + "." + field);
  return it->second;
}

std::shared_ptr<JavaObject> JavaClass::newObject(const JavaArgs& args) const {
  const auto& d = definition();
  if (!d.construct) throw JavaError("InstantiationException: " + name_);
  return d.construct(args);
}

bool asBool(const JavaValue& v) {
  if (auto* b = std::get_if<bool>(&v)) return *b;
  throw JavaError("result is not a boolean");
}
// The result refers into v, so v must outlive it.
const std::string& asText(const JavaValue& v) {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  throw JavaError("result is not a text");
}
std::shared_ptr<JavaObject> asObject(const JavaValue& v) {
  if (auto* o = std::get_if<std::shared_ptr<JavaObject>>(&v)) return *o;
  // An empty value reads as a null object, whereas asBool and asText throw on it.
  if (std::holds_alternative<std::monostate>(v)) return nullptr;
  throw JavaError("result is not an object");
}

}  // namespace engine::android
