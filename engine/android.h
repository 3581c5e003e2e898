#pragma once
// Android interop: classes on the Java side found by their fully qualified name,
// objects made of them, instance and static calls with text, boolean and object
// arguments and results, and static fields. Builds for other platforms carry an
// in-process registry in its place: whatever registers a class under a name
// (the engine's player class, a plug-in or its stand-in in tests) answers the
// calls made through it.

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace engine::android {

class JavaObject;
using JavaValue = std::variant<std::monostate, bool, std::string, std::shared_ptr<JavaObject>>;
using JavaArgs = std::vector<JavaValue>;

// What a call on the Java side raised: unknown class, method or field, or an
// argument of the wrong kind.
class JavaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An object on the Java side, answering calls by method name.
class JavaObject {
 public:
  virtual ~JavaObject() = default;
  // Throws JavaError for a method it does not have.
  virtual JavaValue call(const std::string& method, const JavaArgs& args) = 0;
};

// A class as the registry knows it.
struct JavaClassDefinition {
  std::function<std::shared_ptr<JavaObject>(const JavaArgs&)> construct;
  std::map<std::string, std::function<JavaValue(const JavaArgs&)>> statics;
  std::map<std::string, JavaValue> staticFields;
};

// The registry of classes by name (process-wide, main thread only).
void registerClass(const std::string& name, JavaClassDefinition definition);
void unregisterClass(const std::string& name);

// The engine's own player class and the static field holding the current activity.
inline constexpr const char* kPlayerClass = "com.rinkshot.engine.RinkshotPlayer";
inline constexpr const char* kCurrentActivityField = "currentActivity";

// A handle of a Java class; releasing it drops the reference (the class stays).
class JavaClass {
 public:
  // Throws JavaError when no class has that name.
  explicit JavaClass(const std::string& name);
  const std::string& name() const { return name_; }
  JavaValue callStatic(const std::string& method, const JavaArgs& args = {}) const;
  JavaValue getStatic(const std::string& field) const;
  std::shared_ptr<JavaObject> newObject(const JavaArgs& args = {}) const;
  void release() { definition_.reset(); }
  bool released() const { return !definition_; }

 private:
  const JavaClassDefinition& definition() const;
  std::string name_;
  std::shared_ptr<const JavaClassDefinition> definition_;
};

// Typed reads of a call's result; JavaError when it holds another kind.
bool asBool(const JavaValue& v);
const std::string& asText(const JavaValue& v);
std::shared_ptr<JavaObject> asObject(const JavaValue& v);

}  // namespace engine::android
