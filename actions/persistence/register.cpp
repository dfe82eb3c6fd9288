#include "actions/persistence/register.hpp"

#include "actions/persistence/array_list_stash.hpp"
#include "actions/persistence/hash_table_stash.hpp"
#include "actions/persistence/user_prefs_actions.hpp"
#include "platform/fsm/catalog.hpp"
#include "platform/store/array_list_store.hpp"
#include "platform/store/hash_table_store.hpp"

// Defined by its qualified name, so it must match its declaration in actions/persistence/register.hpp.
void swkit::registerPersistenceActions(Catalog& c) {
  c.addComponent<HashTableStore>();
  c.addComponent<ArrayListStore>();
  c.addAction<HashTableStashSave>();
  c.addAction<HashTableStashLoad>();
  c.addAction<HashTableStashUpload>();
  c.addAction<HashTableStashDownload>();
  c.addAction<ArrayListStashSave>();
  c.addAction<ArrayListStashLoad>();
  c.addAction<ArrayListStashUpload>();
  c.addAction<ArrayListStashDownload>();
  c.addAction<UserPrefxSetValue>();
  c.addAction<UserPrefsxGetValue>();
}
