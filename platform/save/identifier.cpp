/*
 * Splits file and web identifiers into their parts and joins parts back into text. Nothing is
 * escaped, so both directions pass names, tags, passwords and user names through the same
 * separator check, which keeps a joined identifier splitting into the parts it was made from. Each
 * failure leaves through one helper that throws BadIdentifier, so a caller gets either a complete
 * result or an exception.
 */
#include "platform/save/identifier.hpp"

#include "platform/save/save_error.hpp"

#include <fmt/format.h>

namespace swkit::save {
namespace {

[[noreturn]] void refuse(std::string_view why) {
  throw SaveError(SaveErrorKind::BadIdentifier, fmt::format("identifier refused: {}", why));
}

bool hasSeparator(std::string_view part) { return part.find_first_of("?&=") != std::string_view::npos; }

// Takes a label for the part and puts only that in the message, so a refused password does not
// reach a log.
void checkPart(std::string_view part, std::string_view what) {
  if (hasSeparator(part)) {
    refuse(fmt::format("the {} contains \"?\", \"&\" or \"=\"", what));
  }
}

}  // namespace

FileIdentifier parseFileIdentifier(std::string_view identifier) {
  const std::size_t question = identifier.find('?');
  FileIdentifier parts;
  // Without a "?" the position is npos, and substr then takes the whole identifier as the name.
  parts.name = std::string(identifier.substr(0, question));
  if (parts.name.empty()) {
    refuse("the file name is empty");
  }
  checkPart(parts.name, "file name");
  if (question == std::string_view::npos) {
    return parts;
  }
  const std::string_view query = identifier.substr(question + 1);
  constexpr std::string_view kTagKey = "tag=";
  if (!query.starts_with(kTagKey)) {
    refuse("a file identifier's query must be \"tag=\" followed by the tag");
  }
  // Everything after the first "tag=" counts as the tag, so "a?tag=b&x=1" yields "b&x=1" and is
  // refused below. "a?tag=" gives a tag that is present but empty, unlike plain "a", which has
  // none.
  const std::string_view tag = query.substr(kTagKey.size());
  checkPart(tag, "tag");
  parts.tag = std::string(tag);
  return parts;
}

std::string makeFileIdentifier(std::string_view name, std::string_view tag) {
  if (name.empty()) {
    refuse("the file name is empty");
  }
  checkPart(name, "file name");
  checkPart(tag, "tag");
  return fmt::format("{}?tag={}", name, tag);
}

WebIdentifier parseWebIdentifier(std::string_view identifier) {
  const std::size_t question = identifier.find('?');
  if (question == std::string_view::npos) {
    refuse("the web identifier has no query part");
  }
  WebIdentifier parts;
  parts.address = std::string(identifier.substr(0, question));
  if (parts.address.empty()) {
    refuse("the address is empty");
  }
  bool haveFile = false;
  bool havePassword = false;
  bool haveUser = false;
  std::string_view query = identifier.substr(question + 1);
  // Takes one item per pass up to the next "&". An empty query or a trailing "&" leaves an empty
  // item, which is refused for lacking "=".
  for (;;) {
    const std::size_t amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      refuse("a query part has no \"=\"");
    }
    const std::string_view key = item.substr(0, eq);
    const std::string_view value = item.substr(eq + 1);
    // The flag records that the key was seen, because an empty value is accepted and an empty
    // string could not reveal a repeat.
    const auto take = [&](bool& seen, std::string& into, std::string_view what) {
      if (seen) {
        refuse(fmt::format("the key \"{}\" occurs twice", key));
      }
      checkPart(value, what);
      seen = true;
      into = std::string(value);
    };
    if (key == "tag") {
      if (parts.tag) {
        refuse("the key \"tag\" occurs twice");
      }
      checkPart(value, "tag");
      parts.tag = std::string(value);
    } else if (key == "webfilename") {
      take(haveFile, parts.fileName, "file name");
    } else if (key == "webpassword") {
      take(havePassword, parts.password, "password");
    } else if (key == "webusername") {
      take(haveUser, parts.userName, "user name");
    } else {
      // The key may be part of a value that held "&"; show nothing of it.
      refuse("the query holds an unknown key");
    }
    if (amp == std::string_view::npos) {
      break;
    }
    query.remove_prefix(amp + 1);
  }
  if (!haveFile) {
    refuse("the key \"webfilename\" is missing");
  }
  if (!havePassword) {
    refuse("the key \"webpassword\" is missing");
  }
  if (!haveUser) {
    refuse("the key \"webusername\" is missing");
  }
  return parts;
}

std::string makeWebIdentifier(const WebIdentifier& parts) {
  if (parts.address.empty()) {
    refuse("the address is empty");
  }
  // Only "?" matters here: parsing cuts at the first one, so "&" or "=" in the address stays in
  // the address.
  if (parts.address.find('?') != std::string::npos) {
    refuse("the address contains \"?\"");
  }
  if (parts.tag) {
    checkPart(*parts.tag, "tag");
  }
  checkPart(parts.fileName, "file name");
  checkPart(parts.password, "password");
  checkPart(parts.userName, "user name");
  std::string out = parts.address;
  out += '?';
  if (parts.tag) {
    out += "tag=" + *parts.tag + "&";
  }
  out +=
      "webfilename=" + parts.fileName + "&webpassword=" + parts.password + "&webusername=" + parts.userName;
  return out;
}

}  // namespace swkit::save
