// A screen that reaches past the state to the storage: allowed by the layers, refused by the
// ui layer's own list.
#include "data/library_storage.h"
#include "state/library_actions.h"
