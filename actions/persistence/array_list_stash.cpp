/*
 * Gives each array list stash action its category and description text, then passes the same
 * describe object on to the helper for its kind of transfer.
 */
#include "actions/persistence/array_list_stash.hpp"

namespace swkit {

namespace {
// The unnamed namespace keeps this constant local, so the hashtable actions can define their own
// kCategory without a clash.
constexpr const char* kCategory = "ArrayList";
}  // namespace

void ArrayListStashSave::describe(Describe<ArrayListStashSave>& d) {
  d.category(kCategory).description("Saves an array list into a tagged save file.");
  describeStash(d);
}

void ArrayListStashLoad::describe(Describe<ArrayListStashLoad>& d) {
  d.category(kCategory).description("Loads an array list from a tagged save file.");
  describeLoad(d);
}

void ArrayListStashUpload::describe(Describe<ArrayListStashUpload>& d) {
  d.category(kCategory).description("Uploads an array list to the server script KB2.php.");
  describeUpload(d);
}

void ArrayListStashDownload::describe(Describe<ArrayListStashDownload>& d) {
  d.category(kCategory).description("Downloads an array list from the server script KB2.php.");
  describeDownload(d);
}

}  // namespace swkit
