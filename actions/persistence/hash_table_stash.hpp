#pragma once
// The hashtable stash actions: save to and load from a tagged save file, upload to and download
// from the server script, for the hashtable of a HashTableStore on an object.

#include "actions/persistence/stash_actions.hpp"

namespace swkit {

class HashTableStashSave final : public StashSave<HashTableKind> {
public:
  static constexpr const char* kTypeName = "HashTableStashSave";
  static void describe(Describe<HashTableStashSave>& d);
};

class HashTableStashLoad final : public StashLoad<HashTableKind> {
public:
  static constexpr const char* kTypeName = "HashTableStashLoad";
  static void describe(Describe<HashTableStashLoad>& d);
};

class HashTableStashUpload final : public StashUpload<HashTableKind> {
public:
  static constexpr const char* kTypeName = "HashTableStashUpload";
  static void describe(Describe<HashTableStashUpload>& d);
};

class HashTableStashDownload final : public StashDownload<HashTableKind> {
public:
  static constexpr const char* kTypeName = "HashTableStashDownload";
  static void describe(Describe<HashTableStashDownload>& d);
};

}  // namespace swkit
