/*
 * Closing only emits finished(result); listeners act on it.
 */
#include "ui/widgets/screen.h"

namespace Folivra::Ui {

void Screen::finish(const QVariant &result)
{
    Q_EMIT finished(result);
}

} // namespace Folivra::Ui
