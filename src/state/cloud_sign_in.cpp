/*
 * Asks the state's Yandex Disk storage for its authorisation page address.
 */
#include "state/cloud_sign_in.h"

#include "state/app_state.h"
#include "sync/yandex_disk_storage.h"

namespace Folivra::Core {

QUrl yandexAuthorizeUrl(AppState &state)
{
    return state.yandexDisk().authorizeUrl();
}

} // namespace Folivra::Core
