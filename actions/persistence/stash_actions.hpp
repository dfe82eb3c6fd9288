#pragma once
// The save, load, upload and download steps of the stash actions, written once for both store
// kinds. A kind (HashTableKind, ArrayListKind) supplies the store type, its messages, how the
// table becomes texts and back, and the few log texts that differ.

#include <string>

#include "actions/persistence/stash_common.hpp"
#include "platform/save/save_error.hpp"
#include "platform/save/tag_block.hpp"

namespace swkit {

/// Hashtables: dictionaries of text keys to value texts.
struct HashTableKind {
  using Store = HashTableStore;
  using Payload = save::TextDictionary;
  static const StoreKindRules& rules() { return kHashTableRules; }
  static bool hasTable(const Store& s) { return s.hashtable.has_value(); }
  /// The dictionary of the table; throws when a key is not a text (nothing is written then).
  static Payload build(StateAction& action, const Store& s);
  /// Clears the table, then sets each entry from its parsed text (a read error stops the fill).
  static void fill(StateAction& action, Store& s, const Payload& p);
  static Payload loadFile(const RootedPath& file, const std::string& tag);
  static save::SaveReport saveFile(const RootedPath& file, const std::string& tag, const Payload& p);
  static Payload loadReceived(const save::WebTransfer& t, const std::string& tag) {
    return t.loadDictionary(tag);
  }
  /// The tag shown by the load's log line: the tag used.
  static const std::string& loadLogTag(const std::string& tag, const std::string&) { return tag; }
  /// The log line once a download is in: "DownLoaded from " + file + "?tag=" + tag.
  static std::string downloadedLine(const std::string& file, const std::string& tag, const std::string&) {
    return "DownLoaded from " + file + "?tag=" + tag;
  }
};

/// Array lists: lists of value texts.
struct ArrayListKind {
  using Store = ArrayListStore;
  using Payload = save::TextList;
  static const StoreKindRules& rules() { return kArrayListRules; }
  static bool hasTable(const Store& s) { return s.arrayList.has_value(); }
  static Payload build(StateAction& action, const Store& s);
  static void fill(StateAction& action, Store& s, const Payload& p);
  static Payload loadFile(const RootedPath& file, const std::string& tag);
  static save::SaveReport saveFile(const RootedPath& file, const std::string& tag, const Payload& p);
  static Payload loadReceived(const save::WebTransfer& t, const std::string& tag) { return t.loadList(tag); }
  /// The tag shown by the load's log line: the designer's uniqueTag value (empty when derived).
  static const std::string& loadLogTag(const std::string&, const std::string& uniqueTag) { return uniqueTag; }
  static std::string downloadedLine(const std::string& file, const std::string&,
                                    const std::string& uniqueTag) {
    return "Loaded from " + file + "?tag=" + uniqueTag;
  }
};

/// Checks the store found on entry before its table is read or written.
template <class Kind>
bool checkTable(StateAction& action, const Ref<typename Kind::Store>& store) {
  const typename Kind::Store* s = store.get();
  if (!s) {
    action.logError(Kind::rules().nullStore);
    return false;
  }
  if (!Kind::hasTable(*s)) {
    action.logError(Kind::rules().undefined);
    return false;
  }
  return true;
}

/// Save: the table into the save file under its tag; finishes on entry.
template <class Kind>
class StashSave : public StashAction {
public:
  void reset() override { resetStash(); }
  void enter() override {
    store_ = findStore<typename Kind::Store>(*this, Kind::rules(), resolve(targetObject), reference.value());
    if (store_ && checkTable<Kind>(*this, store_)) {
      const std::string tag = computeTag(Kind::rules());
      const typename Kind::Payload payload = Kind::build(*this, *store_);
      const save::SaveReport report =
          inFolder(false, [&] { return Kind::saveFile(saveFilePath(tag, false), tag, payload); });
      if (report.replacedCorrupt) reportCorruptReplaced(report);
      logInfo("Saved to " + saveFile.value() + "?tag=" + tag);
    }
    finish();
  }

protected:
  Ref<typename Kind::Store> store_;
};

/// Load: the table from the save file (or the resource folder); finishes on entry.
template <class Kind>
class StashLoad : public StashAction {
public:
  BoolVar loadFromResources;  ///< read the save file from the read-only resource folder

  void reset() override {
    resetStash();
    loadFromResources = BoolVar::constant(false);
  }
  void enter() override {
    store_ = findStore<typename Kind::Store>(*this, Kind::rules(), resolve(targetObject), reference.value());
    if (store_ && checkTable<Kind>(*this, store_)) {
      const std::string tag = computeTag(Kind::rules());
      // Read first: a missing file or tag, or a bad block, leaves the table as it was.
      const bool fromResources = loadFromResources.value();
      const typename Kind::Payload payload =
          inFolder(fromResources, [&] { return Kind::loadFile(saveFilePath(tag, fromResources), tag); });
      logInfo("Loaded from " + saveFile.value() + "?tag=" + Kind::loadLogTag(tag, uniqueTag.value()));
      Kind::fill(*this, *store_, payload);
    }
    finish();
  }

protected:
  template <class A>
  static void describeLoad(Describe<A>& d) {
    describeStash(d);
    d.param("loadFromResources", &StashLoad::loadFromResources)
        .tooltip("Read the save file from the app's built-in read-only resource data");
  }
  Ref<typename Kind::Store> store_;
};

/// Upload: the table's block to the server script; polls the transfer every frame.
template <class Kind>
class StashUpload : public WebStashAction {
public:
  StateEvent isUploaded;  ///< sent when the upload succeeded

  void reset() override { resetWeb(); }
  void enter() override {
    transfer_.reset();
    store_ = findStore<typename Kind::Store>(*this, Kind::rules(), resolve(targetObject), reference.value());
    if (!store_ || !checkTable<Kind>(*this, store_)) return;
    const std::string tag = computeTag(Kind::rules());
    const typename Kind::Payload payload = Kind::build(*this, *store_);
    auto transfer = save::WebTransfer::create(webIdentifier(tag));
    transfer->startUpload(machine(), payload);
    transfer_ = std::move(transfer);
    logInfo("Uploading to " + effectiveUrl() + "?tag=" + tag + "&webfilename=" + saveFile.value());
  }
  void update() override {
    if (!transfer_) return;
    if (transfer_->isError()) {
      reportError(*transfer_);
      transfer_.reset();
      finish();
      return;
    }
    if (!transfer_->isDone()) return;
    transfer_.reset();
    sendEvent(isUploaded);
    finish();
  }

protected:
  template <class A>
  static void describeUpload(Describe<A>& d) {
    describeStash(d);
    describeUrl(d);
    describeLogin(d);
    d.param("isUploaded", &StashUpload::isUploaded).tooltip("Sent when the upload succeeded");
    describeOutputs(d);
  }
  Ref<typename Kind::Store> store_;
};

/// Download: the table's block from the server script, optionally kept in a local file; polls
/// the transfer every frame.
template <class Kind>
class StashDownload : public WebStashAction {
public:
  StringVar localFile;      ///< when not empty, local file (in the save folder) that receives the bytes
  StateEvent isDownloaded;  ///< sent when the download succeeded, before the table is filled

  void reset() override {
    resetWeb();
    localFile = StringVar::constant("");
  }
  void enter() override {
    transfer_.reset();
    store_ = findStore<typename Kind::Store>(*this, Kind::rules(), resolve(targetObject), reference.value());
    if (!store_ || !checkTable<Kind>(*this, store_)) return;
    // A local copy that would land outside the save folder is refused before any request.
    if (!localFile.value().empty()) {
      const save::ResolvedPath copy = resolveSaveFolderCopy(engine(), localFile.value());
      if (!copy) {
        refuseOnEntry("Download not started: " + copy.error +
                      " (localFile must name a file inside the save folder)");
        return;
      }
    }
    tag_ = computeTag(Kind::rules());
    auto transfer = save::WebTransfer::create(webIdentifier(tag_));
    transfer->startDownload(machine());
    transfer_ = std::move(transfer);
    logInfo("Downloading from " + effectiveUrl() + "?tag=" + uniqueTag.value() +
            "&webfilename=" + saveFile.value());
  }
  void update() override {
    if (!transfer_) return;
    if (transfer_->isError()) {
      reportError(*transfer_);
      transfer_.reset();
      finish();
      return;
    }
    if (!transfer_->isDone()) return;
    // A finished transfer is handled once: when a step below fails, the action stays
    // unfinished but does not send isDownloaded again on the next frames.
    const std::shared_ptr<save::WebTransfer> done = std::move(transfer_);
    sendEvent(isDownloaded);
    const typename Kind::Payload payload = Kind::loadReceived(*done, tag_);
    if (!localFile.value().empty()) inFolder(false, [&] { done->writeReceivedBytes(localFilePath()); });
    logInfo(Kind::downloadedLine(saveFile.value(), tag_, uniqueTag.value()));
    if (!checkTable<Kind>(*this, store_)) return;
    Kind::fill(*this, *store_, payload);
    finish();
  }

protected:
  template <class A>
  static void describeDownload(Describe<A>& d) {
    describeStash(d);
    d.param("localFile", &StashDownload::localFile)
        .tooltip("When not empty, local file in the save folder that receives a copy of the downloaded data");
    describeUrl(d);
    describeLogin(d);
    d.param("isDownloaded", &StashDownload::isDownloaded).tooltip("Sent when the download succeeded");
    describeOutputs(d);
  }
  /// The local copy inside the save folder; throws save::SaveError for a refused name.
  RootedPath localFilePath() const;

  Ref<typename Kind::Store> store_;
  std::string tag_;
};

template <class Kind>
RootedPath StashDownload<Kind>::localFilePath() const {
  const save::ResolvedPath copy = resolveSaveFolderCopy(engine(), localFile.value());
  if (!copy) throw save::SaveError(save::SaveErrorKind::BadIdentifier, copy.error);
  return copy.location;
}

}  // namespace swkit
