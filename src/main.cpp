#include "core/error.h"
#include "core/log.h"
#include "data/db.h"
#include "data/notes_repo.h"
#include "platform/directories.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QMessageBox>

using namespace Folivra;

int main(int argc, char *argv[])
{
    // Without a display the program still runs, drawing offscreen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Folivra"));
    QApplication::setOrganizationName(QStringLiteral("Folivra"));
    QApplication::setApplicationVersion(QStringLiteral(FOLIVRA_VERSION));

    Core::AppDb db(Core::Directories::system());
    int noteCount = 0;
    try {
        db.open();
        noteCount = int(Core::NotesRepo(db).listActive().size());
    } catch (const Core::Error &e) {
        Core::Log::line(QStringLiteral("[bootstrap] FATAL: %1").arg(e.text()));
        QMessageBox::critical(nullptr, QStringLiteral("Folivra"), e.text());
        return 1;
    }

    Ui::MainWindow window(*db.libraryRoot(), noteCount);
    window.show();
    return app.exec();
}
