#pragma once

#include <QByteArray>
#include <QSize>

namespace Folivra::Test {

// The bytes of a PNG file of one flat colour.
QByteArray pngBytes(QSize size);

} // namespace Folivra::Test
