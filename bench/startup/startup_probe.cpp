// Linked into a copy of the program (and into the bare window program) to time its start-up
// from the outside: it ends the process the moment the awaited thing happens, so hyperfine's
// wall time is "launch → that moment". FOLIVRA_PROBE chooses it:
//
//   window  the first window is exposed (mapped on X11)
//   list    the notes list is painted with its content loaded
//   idle    as list (the bare window: as window), then waits FOLIVRA_PROBE_IDLE_MS (3000) and
//           prints the resident memory
//
// Nothing of this is in the program itself. The bare window program builds it with
// FOLIVRA_PROBE_WINDOW_ONLY, so it links nothing of ours.

#ifndef FOLIVRA_PROBE_WINDOW_ONLY
#include "ui/screens/notes_list_screen.h"
#endif

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

namespace {

enum class Awaited { window, list, idle };

#ifdef FOLIVRA_PROBE_WINDOW_ONLY
constexpr bool kWindowOnly = true;
#else
constexpr bool kWindowOnly = false;
#endif

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

class Probe : public QObject
{
public:
    explicit Probe(Awaited awaited)
        : QObject(QCoreApplication::instance())
        , m_awaited(awaited)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_done)
            return false;
        // The bare window has no list: its idle wait starts when its window shows.
        if ((m_awaited == Awaited::window || (kWindowOnly && m_awaited == Awaited::idle))
            && event->type() == QEvent::Expose) {
            auto *window = qobject_cast<QWindow *>(watched);
            if (window && window->isExposed())
                finish();
        }
#ifndef FOLIVRA_PROBE_WINDOW_ONLY
        if (m_awaited != Awaited::window && event->type() == QEvent::Paint) {
            auto *list = qobject_cast<Folivra::Ui::NotesListScreen *>(watched);
            if (list && !list->isLoading())
                finish();
        }
#endif
        return false;
    }

private:
    void finish()
    {
        m_done = true;
        if (m_awaited != Awaited::idle) {
            std::fflush(nullptr);
            ::_exit(0);
        }
        const int idleMs = qEnvironmentVariableIntValue("FOLIVRA_PROBE_IDLE_MS");
        QTimer::singleShot(idleMs > 0 ? idleMs : 3000, [] {
            std::printf("rss_kb %lld\n", residentKb());
            std::fflush(nullptr);
            ::_exit(0);
        });
    }

    Awaited m_awaited;
    bool m_done = false;
};

void installProbe()
{
    const QByteArray mode = qgetenv("FOLIVRA_PROBE");
    const Awaited awaited = mode == "list" ? Awaited::list
                            : mode == "idle" ? Awaited::idle
                                             : Awaited::window;
    QCoreApplication::instance()->installEventFilter(new Probe(awaited));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
