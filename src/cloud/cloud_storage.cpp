#include "cloud/cloud_storage.h"

namespace Folivra::Core {

// Out of line so the contract's type information lives in one object file, not in every user.
CloudStorage::~CloudStorage() = default;

} // namespace Folivra::Core
