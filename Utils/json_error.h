#pragma once
// Light declarations for records that read and write JSON text. Records declare
// their text conversions with RINKSHOT_JSON_TEXT in their own headers; the bodies
// live in .cpp files that include json_record.h, so nlohmann/json stays out of
// widely included headers.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace rinkshot {

// A body that is not valid JSON for the record asked for. what() carries the
// parser's own message.
class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace rinkshot

// Declares, next to record T, its compact JSON text and its parse from text (none
// for an empty text or a JSON null; JsonError for anything else that does not fit).
#define RINKSHOT_JSON_TEXT(T)                 \
  std::string toJsonText(const T& value);     \
  std::optional<T> fromJsonText(std::string_view text, std::type_identity<T>)

namespace rinkshot {
template <class T>
concept JsonText = requires(const T& v, std::string_view s) {
  { toJsonText(v) } -> std::convertible_to<std::string>;
  { fromJsonText(s, std::type_identity<T>{}) } -> std::same_as<std::optional<T>>;
};
template <class T>
concept JsonParsable = requires(std::string_view s) {
  { fromJsonText(s, std::type_identity<T>{}) } -> std::same_as<std::optional<T>>;
};
template <class T>
concept JsonWritable = requires(const T& v) {
  { toJsonText(v) } -> std::convertible_to<std::string>;
};
}  // namespace rinkshot
