#pragma once
// The array list stash actions: save to and load from a tagged save file, upload to and download
// from the server script, for the array list of a ArrayListStore on an object.

#include "actions/persistence/stash_actions.hpp"

namespace swkit {

class ArrayListStashSave final : public StashSave<ArrayListKind> {
public:
  static constexpr const char* kTypeName = "ArrayListStashSave";
  static void describe(Describe<ArrayListStashSave>& d);
};

class ArrayListStashLoad final : public StashLoad<ArrayListKind> {
public:
  static constexpr const char* kTypeName = "ArrayListStashLoad";
  static void describe(Describe<ArrayListStashLoad>& d);
};

class ArrayListStashUpload final : public StashUpload<ArrayListKind> {
public:
  static constexpr const char* kTypeName = "ArrayListStashUpload";
  static void describe(Describe<ArrayListStashUpload>& d);
};

class ArrayListStashDownload final : public StashDownload<ArrayListKind> {
public:
  static constexpr const char* kTypeName = "ArrayListStashDownload";
  static void describe(Describe<ArrayListStashDownload>& d);
};

}  // namespace swkit
