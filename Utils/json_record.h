#pragma once
// Field-list mapping between plain record types and JSON objects, on nlohmann/json.
//
// A record lists its members once, in declared order:
//
//   template <> struct rinkshot::json::Record<Foo> {
//     static constexpr auto fields = std::tuple{field("id", &Foo::id), field("n", &Foo::n)};
//   };
//
// Writing keeps that order and leaves out members whose value is none (an empty
// std::optional or a null handle); numbers and booleans are always written. Reading
// fills members by key, ignores keys the record does not list and leaves members
// whose key is absent at their defaults. A key is whatever the list says, so a
// rename is just a different key text. Include this only from .cpp files.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "Utils/json_error.h"

namespace rinkshot::json {

template <class Owner, class Member>
struct Field {
  const char* key;
  Member Owner::*member;
};

template <class Owner, class Member>
constexpr Field<Owner, Member> field(const char* key, Member Owner::*member) {
  return {key, member};
}

// Specialised once per record type, with a static constexpr tuple `fields`.
template <class T>
struct Record;

template <class T>
concept IsRecord = requires { Record<T>::fields; };

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsShared : std::false_type {};
template <class T>
struct IsShared<std::shared_ptr<T>> : std::true_type {};

using Ordered = nlohmann::ordered_json;
using Json = nlohmann::json;

[[noreturn]] inline void mismatch(const std::string& where, const char* wanted, const Json& got) {
  throw JsonError("JSON value at '" + where + "' is " + std::string(got.type_name()) + ", expected " +
                  wanted);
}

template <class T>
bool isNone(const T& v) {
  if constexpr (IsOptional<T>::value || IsShared<T>::value) {
    return !v;
  } else {
    return false;
  }
}

template <class T>
Ordered write(const T& v) {
  if constexpr (IsOptional<T>::value || IsShared<T>::value) {
    return v ? write(*v) : Ordered(nullptr);
  } else if constexpr (IsVector<T>::value) {
    Ordered arr = Ordered::array();
    for (const auto& e : v) arr.push_back(write(e));
    return arr;
  } else if constexpr (IsRecord<T>) {
    Ordered obj = Ordered::object();
    std::apply(
        [&](const auto&... f) {
          (
              [&] {
                const auto& m = v.*(f.member);
                if (!isNone(m)) obj[f.key] = write(m);
              }(),
              ...);
        },
        Record<T>::fields);
    return obj;
  } else if constexpr (std::is_same_v<T, float>) {
    // JSON has no infinity or NaN: written they would become a null nobody reads back.
    if (!std::isfinite(v)) throw JsonError("a number that is not finite cannot be written as JSON");
    // Written as its shortest single-precision text, so 0.1f stays 0.1.
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return Ordered(std::strtod(std::string(buf, res.ptr).c_str(), nullptr));
  } else {
    static_assert(std::is_same_v<T, bool> || std::is_arithmetic_v<T> ||
                      std::is_same_v<T, std::string>,
                  "member type has no JSON mapping");
    if constexpr (std::is_floating_point_v<T>) {
      if (!std::isfinite(v)) throw JsonError("a number that is not finite cannot be written as JSON");
    }
    return Ordered(v);
  }
}

template <class T>
void read(const Json& in, T& out, const std::string& where) {
  if constexpr (IsOptional<T>::value) {
    if (in.is_null()) {
      out.reset();
    } else {
      typename T::value_type value{};
      read(in, value, where);
      out = std::move(value);
    }
  } else if constexpr (IsShared<T>::value) {
    if (in.is_null()) {
      out.reset();
    } else {
      auto value = std::make_shared<typename T::element_type>();
      read(in, *value, where);
      out = std::move(value);
    }
  } else if constexpr (IsVector<T>::value) {
    if (!in.is_array()) mismatch(where, "array", in);
    T result;
    result.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
      typename T::value_type e{};
      read(in[i], e, where + "[" + std::to_string(i) + "]");
      result.push_back(std::move(e));
    }
    out = std::move(result);
  } else if constexpr (IsRecord<T>) {
    if (!in.is_object()) mismatch(where, "object", in);
    std::apply(
        [&](const auto&... f) {
          (
              [&] {
                auto it = in.find(f.key);
                if (it != in.end()) read(*it, out.*(f.member), where + "." + f.key);
              }(),
              ...);
        },
        Record<T>::fields);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!in.is_boolean()) mismatch(where, "boolean", in);
    out = in.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    // Whole numbers only, and only within the member's width.
    if (in.is_number_unsigned()) {
      auto u = in.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        throw JsonError("JSON value at '" + where + "' is out of range");
      out = static_cast<T>(u);
    } else if (in.is_number_integer()) {
      auto s = in.get<std::int64_t>();
      if (s < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          s > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
        throw JsonError("JSON value at '" + where + "' is out of range");
      out = static_cast<T>(s);
    } else if (in.is_number_float()) {
      double d = in.get<double>();
      // The upper bound is 2^digits, exactly representable; max() rounds up to it as a double.
      if (std::trunc(d) != d || d < static_cast<double>(std::numeric_limits<T>::min()) ||
          d >= std::ldexp(1.0, std::numeric_limits<T>::digits))
        throw JsonError("JSON value at '" + where + "' is not a whole number in range");
      out = static_cast<T>(d);
    } else {
      mismatch(where, "integer", in);
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!in.is_number()) mismatch(where, "number", in);
    double d = in.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<T>::max()))
      throw JsonError("JSON value at '" + where + "' is out of range");
    out = static_cast<T>(d);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!in.is_string()) mismatch(where, "string", in);
    out = in.get<std::string>();
  } else {
    static_assert(sizeof(T) == 0, "member type has no JSON mapping");
  }
}

}  // namespace detail

// Compact JSON text of a record.
template <IsRecord T>
std::string toText(const T& value) {
  // dump() refuses text that is not UTF-8; that is the record's fault, said as such.
  try {
    return detail::write(value).dump();
  } catch (const detail::Json::exception& e) {
    throw JsonError(e.what());
  }
}

// Parses a record. An empty (or all-blank) text and the JSON null yield none; text
// that is not JSON, or JSON that does not fit the record, throws JsonError.
template <IsRecord T>
std::optional<T> fromText(std::string_view text) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::nullopt;
  detail::Json doc;
  try {
    doc = detail::Json::parse(text.begin(), text.end());
  } catch (const detail::Json::exception& e) {
    throw JsonError(e.what());
  }
  if (doc.is_null()) return std::nullopt;
  T value{};
  detail::read(doc, value, "$");
  return value;
}

}  // namespace rinkshot::json

// Defines the conversions declared by RINKSHOT_JSON_TEXT(T); use in a .cpp file in
// the namespace of T.
#define RINKSHOT_JSON_TEXT_DEFINE(T)                                                    \
  std::string toJsonText(const T& value) { return ::rinkshot::json::toText(value); } \
  std::optional<T> fromJsonText(std::string_view text, std::type_identity<T>) {      \
    return ::rinkshot::json::fromText<T>(text);                                       \
  }
