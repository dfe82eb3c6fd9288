#include "actions/persistence/stash_common.hpp"

#include "platform/fsm/state_machine.hpp"
#include "platform/save/identifier.hpp"
#include "platform/save/save_error.hpp"
#include "platform/save/save_path.hpp"
#include "platform/save/web_settings.hpp"

namespace swkit {

save::ResolvedPath resolveSaveFolderCopy(const Engine& engine, const std::string& name) {
  return save::resolveInRootNoLinkOut(engine.paths.saveDir, name);
}

void StashAction::resetStash() {
  targetObject.clear();
  reference.makeCleared();
  uniqueTag = StringVar::none();
  saveFile = StringVar::constant(kDefaultSaveFile);
}

// An owner "Hero" with machine "Main", a hashtable and reference "bag" gives
// "Hero/Main/hashTable/bag". Renaming any of these changes the derived tag, so data saved under
// the old one is no longer found.
std::string StashAction::computeTag(const StoreKindRules& rules) const {
  if (!uniqueTag.isNone() && !uniqueTag.value().empty()) return uniqueTag.value();
  return owner()->name() + "/" + machineName() + rules.tagSegment + reference.value();
}

RootedPath StashAction::saveFilePath(const std::string& tag, bool fromResources) const {
  const save::FileIdentifier id = save::parseFileIdentifier(save::makeFileIdentifier(saveFile.value(), tag));
  const std::filesystem::path& root = folder(fromResources);
  save::ResolvedPath resolved = save::resolveInRoot(root, id.name);
  if (!resolved) throw save::SaveError(save::SaveErrorKind::BadIdentifier, resolved.error);
  return resolved.location;
}

void StashAction::reportCorruptReplaced(const save::SaveReport& report) {
  const std::filesystem::path& root = folder(false);
  logWarning(save::relativeToRoot(
      "Save file '" + (report.corruptCopy.parent_path() / report.corruptCopy.stem()).string() +
          "' held no valid save data (" + report.reason +
          "): it was replaced by a new file, and its old bytes are kept in '" + report.corruptCopy.string() +
          "'",
      root));
}

void WebStashAction::resetWeb() {
  resetStash();
  urlToPHPFile = StringVar::constant(save::webUrlSetting(engine()));
  transfer_.reset();
  errorMessage = StringVar::constant("");
  errorCode = StringVar::constant("");
}

std::string WebStashAction::effectiveUrl() const {
  const std::string& url = urlToPHPFile.value();
  return url.empty() ? save::webUrlSetting(engine()) : url;
}

std::string WebStashAction::webIdentifier(const std::string& tag) const {
  save::WebIdentifier id;
  id.address = effectiveUrl();
  id.tag = tag;
  id.fileName = saveFile.value();
  // Password and user name fall back to their settings independently, so one may come from the
  // action and the other from the settings.
  id.password = password.value().empty() ? save::webPasswordSetting(engine()) : password.value();
  id.userName = username.value().empty() ? save::webUserSetting(engine()) : username.value();
  return save::makeWebIdentifier(id);
}

void WebStashAction::reportError(const save::WebTransfer& t) {
  // In the log as it happens, not only in the outputs: a run shows why it went to its error state.
  logError("Web transfer failed with code " + t.errorCode() + ": " + t.errorMessage());
  errorMessage.setValue(t.errorMessage());
  errorCode.setValue(t.errorCode());
  sendEvent(isError);
}

void WebStashAction::refuseOnEntry(const std::string& message) {
  logError(message);
  errorMessage.setValue(message);
  errorCode.setValue("");
  sendEvent(isError);
  finish();
}

void WebStashAction::maskSecret(FieldDesc& f) {
  f.secret = true;
  // The capture takes over the old dump function before the wrapper replaces it.
  f.dump = [dump = std::move(f.dump)](const void* o) {
    Json j = dump(o);
    // An empty text passes through unmasked, which shows that no password is set.
    if (j.is_string() && !j.get_ref<const std::string&>().empty()) return Json("********");
    if (j.is_object()) j.erase("value");  // a bound slot: the variable's name, not its text
    return j;
  };
}

}  // namespace swkit
