#pragma once

#include "core/app_config.h"
#include "fakes/emulated_service.h"
#include "fakes/google_emulator.h"
#include "fakes/yandex_emulator.h"
#include "support/fake_clock.h"
#include "support/recording_browser.h"
#include "sync/google_drive_storage.h"
#include "sync/yandex_disk_storage.h"

#include <QDateTime>
#include <QNetworkAccessManager>

#include <memory>
#include <ostream>

namespace Folivra::Test {

enum class CloudKind { drive, disk };

inline std::ostream &operator<<(std::ostream &out, CloudKind kind)
{
    return out << (kind == CloudKind::drive ? "Drive" : "Disk");
}

// One real back end over its emulated service, seen from the library folder: paths below are
// relative to the cloud's library folder, as the sync engine names them.
// The services' own clock: each reading a second after the last, from the real time on, so
// every change in the cloud gets a time of its own even where the service shows whole seconds.
class SteppingClock final : public Core::Clock
{
public:
    qint64 nowMs() const override { return m_now += 1000; }
    QCoro::Task<> sleep(qint64 ms) override;

private:
    mutable qint64 m_now = QDateTime::currentMSecsSinceEpoch();
};

class EmulatedCloud
{
public:
    virtual ~EmulatedCloud() = default;
    static std::unique_ptr<EmulatedCloud> make(CloudKind kind);

    virtual CloudKind kind() const = 0;
    virtual Core::CloudStorage &storage() = 0;
    virtual EmulatedService &service() = 0;

    // What another device (or the web page) does, straight in the service.
    virtual void put(const QString &path, const QByteArray &bytes) = 0;
    virtual void trash(const QString &path) = 0;
    virtual std::optional<QByteArray> content(const QString &path) const = 0;
    // Every live file below the library folder, sorted.
    virtual QStringList files() const = 0;
    // The content of every file in the service's trash.
    virtual QList<QByteArray> trashedContents() const = 0;

    // Faults aimed at one kind of request.
    virtual Fault listing(Fault::Kind kind) const = 0;
    virtual Fault download(Fault::Kind kind) const = 0;
    // True for a request that lists a folder's children (a page of it).
    virtual bool isListing(const HttpRequest &request) const = 0;

    // A second back end of the same account (another computer).
    virtual std::unique_ptr<Core::CloudStorage> secondStorage() = 0;

    void setTimeoutMs(int ms);

    SteppingClock serviceClock;
    FakeClock clock;
    QNetworkAccessManager network;
    Core::AppConfig config;
    RecordingBrowser browser;
};

class DriveCloud final : public EmulatedCloud
{
public:
    DriveCloud();
    CloudKind kind() const override { return CloudKind::drive; }
    Core::CloudStorage &storage() override { return *drive; }
    EmulatedService &service() override { return emulator; }
    void put(const QString &path, const QByteArray &bytes) override;
    void trash(const QString &path) override;
    std::optional<QByteArray> content(const QString &path) const override;
    QStringList files() const override;
    QList<QByteArray> trashedContents() const override;
    Fault listing(Fault::Kind kind) const override;
    Fault download(Fault::Kind kind) const override;
    bool isListing(const HttpRequest &request) const override;
    std::unique_ptr<Core::CloudStorage> secondStorage() override;

    GoogleEmulator emulator;
    std::unique_ptr<Core::GoogleDriveStorage> drive;
};

class DiskCloud final : public EmulatedCloud
{
public:
    DiskCloud();
    CloudKind kind() const override { return CloudKind::disk; }
    Core::CloudStorage &storage() override { return *disk; }
    EmulatedService &service() override { return emulator; }
    void put(const QString &path, const QByteArray &bytes) override;
    void trash(const QString &path) override;
    std::optional<QByteArray> content(const QString &path) const override;
    QStringList files() const override;
    QList<QByteArray> trashedContents() const override;
    Fault listing(Fault::Kind kind) const override;
    Fault download(Fault::Kind kind) const override;
    bool isListing(const HttpRequest &request) const override;
    std::unique_ptr<Core::CloudStorage> secondStorage() override;

    YandexEmulator emulator;
    std::unique_ptr<Core::YandexDiskStorage> disk;
};

} // namespace Folivra::Test
