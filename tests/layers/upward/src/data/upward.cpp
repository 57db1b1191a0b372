// A file in data that reaches up to the sync engine and the application state: the include
// check must name both lines.
#include "core/error.h"
#include "data/db.h"
#include "state/app_state.h"
#include "sync/sync_manager.h"
