/*
 * Builds the product's error types and gets displayable text from any exception.
 */
#include "core/error.h"

namespace Folivra::Core {

// The UTF-8 copy kept beside the text is what what() points into.
Error::Error(QString text)
    : m_text(std::move(text))
    , m_utf8(m_text.toUtf8())
{
}

CloudAuthRequired::CloudAuthRequired(QString service)
    : Error(QStringLiteral("Cloud auth required: %1").arg(service))
    , m_service(std::move(service))
{
}

QString errorText(const std::exception &e)
{
    if (auto *err = dynamic_cast<const Error *>(&e))
        return err->text();
    return QString::fromUtf8(e.what());
}

} // namespace Folivra::Core
