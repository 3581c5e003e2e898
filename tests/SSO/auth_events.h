#pragma once
// Records an AuthManager's eight events, by name, in the order they are raised.

#include <array>
#include <string>
#include <vector>

#include "SSO/AuthManager.h"

namespace testing_support {

// The events' own names, in the order recordAuthEvents takes names.
inline constexpr std::array<const char*, 8> kAuthEventNames = {
    "OnInitAction",    "OnInitFailedAction",    "OnLoginAction",  "OnLoginFailedAction",
    "OnProfileAction", "OnProfileFailedAction", "OnLogOutAction", "OnLogOutFailedAction"};

inline void recordAuthEvents(Tessra::SSO::AuthManager& manager, const void* owner,
                             std::vector<std::string>& raised,
                             const std::array<const char*, 8>& names = kAuthEventNames) {
  engine::Event<>* events[] = {&manager.OnInitAction,    &manager.OnInitFailedAction,
                               &manager.OnLoginAction,   &manager.OnLoginFailedAction,
                               &manager.OnProfileAction, &manager.OnProfileFailedAction,
                               &manager.OnLogOutAction,  &manager.OnLogOutFailedAction};
  for (std::size_t i = 0; i < names.size(); ++i)
    events[i]->add(owner, [&raised, n = std::string(names[i])] { raised.push_back(n); });
}

}  // namespace testing_support
