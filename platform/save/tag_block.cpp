/*
 * Words a block kind for messages; whatever isn't Dictionary reads "list".
 */
#include "platform/save/tag_block.hpp"

namespace swkit::save {

const char* blockKindName(BlockKind kind) { return kind == BlockKind::Dictionary ? "dictionary" : "list"; }

}  // namespace swkit::save
