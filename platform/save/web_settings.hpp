#pragma once
// Engine settings that configure the web transfers when a scene leaves them empty: the address
// of the server script, the user name and the password. swplay fills settings from a settings
// file and SWKIT_* environment variables; a deployment sets its own values there. The built-in
// values match kb2-server's defaults, so a fresh checkout works end to end.

#include <string>
#include <string_view>

#include "platform/engine/engine.hpp"

namespace swkit::save {

inline constexpr std::string_view kWebUrlSetting = "SWKIT_WEB_URL";
inline constexpr std::string_view kWebUserSetting = "SWKIT_WEB_USER";
inline constexpr std::string_view kWebPasswordSetting = "SWKIT_WEB_PASSWORD";

namespace builtin {
inline constexpr std::string_view kWebUrl = "http://127.0.0.1:8787/KB2.php";
inline constexpr std::string_view kWebUser = "KB2";
inline constexpr std::string_view kWebPassword = "Tk3rVm8xQa2Lp7J";
}  // namespace builtin

/// The address of the server script: the setting, else the built-in address.
inline std::string webUrlSetting(const Engine& e) { return e.setting(kWebUrlSetting, builtin::kWebUrl); }
/// The user name: the setting, else the built-in one.
inline std::string webUserSetting(const Engine& e) { return e.setting(kWebUserSetting, builtin::kWebUser); }
/// The password in the clear: the setting, else the built-in one. Never log or show it.
inline std::string webPasswordSetting(const Engine& e) {
  return e.setting(kWebPasswordSetting, builtin::kWebPassword);
}

}  // namespace swkit::save
