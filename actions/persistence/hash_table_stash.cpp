/*
 * Describes the hashtable stash actions in two steps: the category and text specific to hashtables
 * are set here, and a helper chosen by the kind of transfer then receives the same object.
 */
#include "actions/persistence/hash_table_stash.hpp"

namespace swkit {

namespace {
// One constant serves all four actions, so they cannot drift into different categories.
constexpr const char* kCategory = "Hashtable";
}  // namespace

void HashTableStashSave::describe(Describe<HashTableStashSave>& d) {
  d.category(kCategory).description("Saves a hashtable into a tagged save file.");
  describeStash(d);
}

void HashTableStashLoad::describe(Describe<HashTableStashLoad>& d) {
  d.category(kCategory).description("Loads a hashtable from a tagged save file.");
  describeLoad(d);
}

void HashTableStashUpload::describe(Describe<HashTableStashUpload>& d) {
  d.category(kCategory).description("Uploads a hashtable to the server script KB2.php.");
  describeUpload(d);
}

void HashTableStashDownload::describe(Describe<HashTableStashDownload>& d) {
  d.category(kCategory).description("Downloads a hashtable from the server script KB2.php.");
  describeDownload(d);
}

}  // namespace swkit
