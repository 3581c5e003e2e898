#pragma once
// Whether the main menu offers the developers' corner (the backend sample screen).
// The settings file's "account" section decides when it names "developerCorner";
// otherwise a configured developer login turns it on. An explicit false wins over a
// developer login, so a developer can see the menu as a player does.

// Throws engine::SettingsError naming the file and the field when the section is
// malformed ("account.developerCorner: must be true or false").
bool DeveloperCornerEnabled(bool developerLogin);
