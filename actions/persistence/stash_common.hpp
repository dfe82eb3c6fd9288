#pragma once
// What the hashtable and array-list stash actions share: the parameters, the store lookup with
// its message table, the tag, the save-file and web identifiers, the file roots and the web
// settings.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/reflect.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/fsm_traits.hpp"
#include "platform/fsm/slots.hpp"
#include "platform/fsm/state_machine.hpp"
#include "platform/save/save_error.hpp"
#include "platform/save/save_file.hpp"
#include "platform/save/save_path.hpp"
#include "platform/save/web_transfer.hpp"
#include "platform/store/array_list_store.hpp"
#include "platform/store/hash_table_store.hpp"

namespace swkit {

/// The texts and rules that differ between the two store kinds.
struct StoreKindRules {
  const char* notFound;              ///< no store, or no store with an empty name for an empty reference
  const char* referenceMismatch;     ///< one store whose name differs from a given reference
  const char* severalNoReference;    ///< several stores and no reference
  bool severalIsError;               ///< whether that message is an error (else a warning)
  const char* notFoundForReference;  ///< several stores, none named as the reference: text + "<ref>"
  const char* nullStore;             ///< the store is gone when the table is used
  const char* undefined;             ///< the store holds no table
  const char* tagSegment;            ///< between the machine name and the reference in derived tags
};

inline constexpr StoreKindRules kHashTableRules{
    "HashTable not found",
    "HashTable Proxy reference do not match",
    "Several HashTable Proxies coexists on the same ScenePiece and no reference is given to find the "
    "expected "
    "HashTable",
    false,
    "HashTable Proxy not found for reference ",
    "HashTable proxy is null",
    "HashTable undefined",
    "/hashTable/",
};

inline constexpr StoreKindRules kArrayListRules{
    "ArrayList proxy not found",
    "ArrayList Proxy reference do not match",
    "Several ArrayList Proxies coexists on the same ScenePiece and no reference is given to find the "
    "expected "
    "ArrayList",
    true,
    "ArrayList Proxy not found for reference ",
    "ArrayList proxy is null",
    "ArrayList undefined",
    "/arraylist/",
};

/// Finds the store on `target` by reference name with the rules' messages (logged on `action`);
/// nullptr when the lookup fails (silently when the target is none).
template <class Store>
Store* findStore(StateAction& action, const StoreKindRules& rules, SceneObject* target,
                 const std::string& reference) {
  if (!target) return nullptr;
  std::vector<Store*> stores = target->components<Store>();
  if (stores.empty()) {
    action.logError(rules.notFound);
    return nullptr;
  }
  if (stores.size() == 1) {
    if (!reference.empty() && reference != stores[0]->referenceName) {
      action.logError(rules.referenceMismatch);
      return nullptr;
    }
    return stores[0];
  }
  if (reference.empty()) {
    if (rules.severalIsError)
      action.logError(rules.severalNoReference);
    else
      action.logWarning(rules.severalNoReference);
  }
  for (Store* s : stores)
    if (s->referenceName == reference) return s;
  if (!reference.empty())
    action.logError(std::string(rules.notFoundForReference) + "<" + reference + ">");
  else
    action.logError(rules.notFound);
  return nullptr;
}

/// The file of a download's local copy resolved inside the save folder: refused when absolute,
/// holding "..", empty, or leading out of the folder through a symbolic link.
save::ResolvedPath resolveSaveFolderCopy(const Engine& engine, const std::string& name);

/// Parameters of every stash action, in declaration order.
class StashAction : public StateAction {
public:
  OwnerDefault targetObject;  ///< object that carries the store
  StringVar reference;        ///< reference name of the store to use
  StringVar uniqueTag;        ///< tag of the saved table; empty or none gives the derived tag
  StringVar saveFile;         ///< save file name; for the web actions the file name on the server

  static constexpr const char* kDefaultSaveFile = "defaultKB2File.txt";

protected:
  /// Resets the four shared parameters.
  void resetStash();
  /// The designer's tag, or owner name + "/" + machine name + segment + reference.
  std::string computeTag(const StoreKindRules& rules) const;
  /// The save file inside the save folder (or the resource folder): the file identifier
  /// saveFile + "?tag=" + tag, split by the save library, its name resolved inside the root.
  /// Throws save::SaveError BadIdentifier for a refused identifier or path.
  RootedPath saveFilePath(const std::string& tag, bool fromResources) const;
  /// Runs a step on files of the save folder (or the resource folder): a save-library error
  /// leaves it with its paths relative to that folder, the names the user gave.
  template <class Step>
  decltype(auto) inFolder(bool resources, Step&& step) const {
    try {
      return step();
    } catch (const save::SaveError& e) {
      throw save::SaveError(e.kind(), save::relativeToRoot(e.what(), folder(resources)));
    }
  }
  /// The warning of a save that found its file corrupt and replaced it.
  void reportCorruptReplaced(const save::SaveReport& report);

  const std::filesystem::path& folder(bool resources) const {
    return resources ? engine().paths.resourcesDir : engine().paths.saveDir;
  }

  template <class A>
  static void describeStash(Describe<A>& d) {
    d.param("targetObject", &StashAction::targetObject)
        .required()
        .tooltip("The object that carries the store");
    d.param("reference", &StashAction::reference)
        .tooltip("Reference name of the store, when the object carries several");
    d.param("uniqueTag", &StashAction::uniqueTag)
        .tooltip("Tag of the saved table; leave empty for owner/machine/kind/reference");
    d.param("saveFile", &StashAction::saveFile)
        .tooltip("Save file name; for the web actions the file on the server");
  }
};

/// The web parameters of the upload and download actions (after the shared ones).
class WebStashAction : public StashAction {
public:
  StringVar urlToPHPFile;  ///< address of the server script "KB2.php"
  StringVar username;      ///< user name configured in the server script (empty: the setting)
  StringVar password;      ///< password configured in the server script (empty: the setting)
  StateEvent isError;      ///< sent when the transfer failed
  StringVar errorMessage;  ///< receives the transfer's error message
  StringVar errorCode;     ///< receives the transfer's two-digit error code

protected:
  /// Resets what a web action resets (the login parameters keep their values).
  void resetWeb();
  /// The address, or the SWKIT_WEB_URL setting when empty.
  std::string effectiveUrl() const;
  /// The web identifier of the transfer, its parts checked before anything is sent. Throws
  /// save::SaveError BadIdentifier (the message never shows the password).
  std::string webIdentifier(const std::string& tag) const;
  /// Logs the error of the transfer, stores it into the outputs and sends isError.
  void reportError(const save::WebTransfer& t);
  /// A transfer that cannot start: logs the error, stores it into errorMessage (errorCode
  /// empty), sends isError and finishes; nothing is sent.
  void refuseOnEntry(const std::string& message);

  template <class A>
  static void describeUrl(Describe<A>& d) {
    d.param("urlToPHPFile", &WebStashAction::urlToPHPFile)
        .tooltip("Address of the server script KB2.php (empty: the SWKIT_WEB_URL setting)");
  }
  template <class A>
  static void describeLogin(Describe<A>& d) {
    d.param("username", &WebStashAction::username)
        .tooltip("User name configured in KB2.php (empty: the SWKIT_WEB_USER setting)");
    FieldBuilder pw = d.param("password", &WebStashAction::password)
                          .tooltip("Password configured in KB2.php (empty: the SWKIT_WEB_PASSWORD setting)");
    maskSecret(pw.desc());
  }
  template <class A>
  static void describeOutputs(Describe<A>& d) {
    d.param("isError", &WebStashAction::isError).tooltip("Sent when the transfer failed");
    d.param("errorMessage", &WebStashAction::errorMessage).tooltip("Receives the error message").output();
    d.param("errorCode", &WebStashAction::errorCode).tooltip("Receives the two-digit error code").output();
  }

  std::shared_ptr<save::WebTransfer> transfer_;

private:
  /// Dumps of the field show that a password is set, never its text.
  static void maskSecret(FieldDesc& f);
};

}  // namespace swkit
