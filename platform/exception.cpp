/*
 * Throws the list bounds error with the bad index named.
 */
#include "platform/exception.h"

namespace plat {

void RaiseListIndexError(int64_t index) {
  throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace plat
