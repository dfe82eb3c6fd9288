/*
 * Describes the fields of the two store components, pairing each scene-file name with a member
 * pointer and a tooltip.
 */
#include "platform/store/array_list_store.hpp"
#include "platform/store/hash_table_store.hpp"

namespace swkit {

void HashTableStore::describe(Describe<HashTableStore>& d) {
  d.category("Stores").description("Holds a hashtable of values under a reference name.");
  d.field("referenceName", &HashTableStore::referenceName)
      .tooltip("Name that tells this store apart from the others on its object");
  // The member is an optional table, so an absent one and an empty one stay distinct: the first is
  // written as null, the second as an empty object.
  d.field("hashtable", &HashTableStore::hashtable).tooltip("The table (null: none)");
}

void ArrayListStore::describe(Describe<ArrayListStore>& d) {
  d.category("Stores").description("Holds an ordered list of values under a reference name.");
  d.field("referenceName", &ArrayListStore::referenceName)
      .tooltip("Name that tells this store apart from the others on its object");
  d.field("arrayList", &ArrayListStore::arrayList).tooltip("The list (null: none)");
}

}  // namespace swkit
