#pragma once
// Addresses of the maker's web pages, from the deployment settings' "web"
// section ("site": the web site's origin).

#include <string>

// The privacy-policy page: the site followed by "/privacy-policy". Throws
// engine::SettingsError naming the file when the section is malformed.
std::string PrivacyPolicyUrl();
