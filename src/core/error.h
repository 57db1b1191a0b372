#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace Folivra::Core {

// The one failure type of the product. Its text is exactly what the product shows or logs.
class Error : public std::exception
{
public:
    explicit Error(QString text);

    const QString &text() const { return m_text; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    QByteArray m_utf8;
};

// Raised by every cloud operation of a back end that holds no access token, and by a sign-in
// the user did not complete.
class CloudAuthRequired : public Error
{
public:
    explicit CloudAuthRequired(QString service);

    const QString &service() const { return m_service; }

private:
    QString m_service;
};

// The transcription error.
class WhisperException : public Error
{
public:
    using Error::Error;
};

// The text of any exception caught at a boundary that shows or logs failures.
QString errorText(const std::exception &e);

} // namespace Folivra::Core
