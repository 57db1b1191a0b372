#pragma once

#include <QUrl>

namespace Folivra::Core {

class AppState;

// The address of Yandex's page that shows the user a token for this application, as the
// running state's configuration spells it.
QUrl yandexAuthorizeUrl(AppState &state);

} // namespace Folivra::Core
