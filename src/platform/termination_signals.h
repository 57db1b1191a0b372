#pragma once

class QObject;

namespace Folivra::Core {

// Turns SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C in a terminal, a closed terminal) into an
// orderly QCoreApplication::quit(), so that the windows close the normal way and an open
// editor writes what was typed. Without it the process would die where it stands.
//
// Call once, after the application object exists; `context` (usually the application) owns the
// notifier. A second signal while the first is still being handled is ignored: the quit is
// already under way. Does nothing on platforms without POSIX signals.
void quitOnTerminationSignals(QObject *context);

} // namespace Folivra::Core
