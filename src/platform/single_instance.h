#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace Folivra::Core {

// One running program per library. The first start listens on a local socket named after the
// library's path; a later start finds it there, asks it to bring its window forward and ends,
// instead of opening the same library a second time. Two programs on one library would write
// the same files and databases behind each other's backs.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(const QString &libraryRoot, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when no other program has the library: this one now answers later starts. False
    // when another one does (it has been asked to come forward).
    bool claim();

    // The socket's name for a library: the same path always gives the same name, and two
    // libraries never share one.
    static QString socketName(const QString &libraryRoot);

signals:
    // A later start asked this one to come forward.
    void activationRequested();

private:
    QString m_name;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace Folivra::Core
