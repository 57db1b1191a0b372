#pragma once

#include <QCoro/QCoroTask>

#include <QHash>
#include <QString>

#include <optional>

namespace Folivra::Core {

// The per-user secure store for cloud credentials. Values never go to a plain file.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

// Keeps values for this run only. Tests use it, and the keychain store falls back to it.
class MemoryCredentialStore final : public CredentialStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    const QHash<QString, QString> &values() const { return m_values; }

private:
    QHash<QString, QString> m_values;
};

// The platform keychain (Secret Service, KWallet, Windows Credential Manager, macOS Keychain).
// When no keychain service answers, values are kept for the session only and that is said once
// in the debug output; they are never written anywhere in the clear.
class KeychainCredentialStore final : public CredentialStore
{
public:
    explicit KeychainCredentialStore(QString service);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    void fallBack(const QString &why);

    QString m_service;
    bool m_unavailable = false;
    MemoryCredentialStore m_session;
};

} // namespace Folivra::Core
