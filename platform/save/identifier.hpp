#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace swkit::save {

// A file identifier "name?tag=TAG" (or a plain "name" for the whole file), split.
struct FileIdentifier {
  // The save file name, still to be resolved inside its root folder.
  std::string name;
  // The tag after "?tag=", none for a plain name.
  std::optional<std::string> tag;
};

// A web identifier "ADDRESS?tag=TAG&webfilename=FILE&webpassword=PASSWORD&webusername=USER",
// split. The password is the clear text: never log or show it.
struct WebIdentifier {
  // Address of the server script, without a query part.
  std::string address;
  // The tag, none when the identifier has no "tag" key (a whole-file transfer).
  std::optional<std::string> tag;
  // File name on the server.
  std::string fileName;
  // The password in the clear, as configured for the server script.
  std::string password;
  // User name configured for the server script.
  std::string userName;
};

// Identifier parts travel unescaped, so "?", "&" and "=" inside a part would change how the
// identifier splits. These functions refuse such parts, and an address holding "?", by
// throwing SaveError BadIdentifier. Messages name the offending part but never show a
// password.

// Splits "name?tag=TAG" or "name". Refuses an empty name, a query that is not a single "tag="
// key, and a name or tag holding "?", "&" or "=".
FileIdentifier parseFileIdentifier(std::string_view identifier);

// "name?tag=TAG" from its parts, refusing the parts parseFileIdentifier refuses.
std::string makeFileIdentifier(std::string_view name, std::string_view tag);

// Splits a web identifier. The query keys are "tag" (optional), "webfilename", "webpassword" and
// "webusername", each at most once, in any order; other keys, a part without "=", a missing
// key or an empty address are refused.
WebIdentifier parseWebIdentifier(std::string_view identifier);

// The web identifier of the parts, keys in the order tag, webfilename, webpassword,
// webusername; refuses what parseWebIdentifier refuses.
std::string makeWebIdentifier(const WebIdentifier& parts);

}  // namespace swkit::save
