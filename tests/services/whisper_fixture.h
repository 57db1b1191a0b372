#pragma once

#include "services/whisper.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace Folivra::Test {

// The stand-in transcriber program built from tests/fakes.
inline QString fakeWhisperCli()
{
    return QStringLiteral(FOLIVRA_FAKE_WHISPER_CLI);
}

// A Whisper over temporary folders, a settings file of its own and a search path the test sets.
class WhisperFixture : public ::testing::Test
{
protected:
    WhisperFixture()
    {
        m_env.dirs = Core::Directories::under(m_tmp.path());
        m_env.settingsPath = m_tmp.path() + QStringLiteral("/settings.ini");
        m_env.searchPath = [this] { return m_searchPath; };
    }

    Core::Whisper &whisper()
    {
        if (!m_whisper)
            m_whisper = std::make_unique<Core::Whisper>(m_env);
        return *m_whisper;
    }

    QString home() const { return m_env.dirs.appSupport + QStringLiteral("/whisper"); }

    // Writes a file with any missing folders; yields its path.
    QString put(const QString &path, const QByteArray &bytes = "x")
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }

    // The stand-in, copied where a test wants it, executable.
    QString putProgram(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile::remove(path);
        QFile::copy(fakeWhisperCli(), path);
        QFile(path).setPermissions(QFile(path).permissions() | QFile::ExeOwner | QFile::ExeUser);
        return path;
    }

    QString stored(const char *key) const
    {
        QSettings s(m_env.settingsPath, QSettings::IniFormat);
        return s.value(QLatin1String(key)).toString();
    }

    QTemporaryDir m_tmp;
    Core::WhisperEnvironment m_env;
    QString m_searchPath;
    std::unique_ptr<Core::Whisper> m_whisper;
};

} // namespace Folivra::Test
