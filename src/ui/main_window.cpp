/*
 * Builds a bare main window that shows the library path and the note count as two labels stacked
 * at the top.
 */
#include "ui/main_window.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Folivra::Ui {

MainWindow::MainWindow(const QString &libraryRoot, int noteCount, QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Folivra"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *path = new QLabel(libraryRoot, central);
    // The object names let the labels be found with findChild. The path is selectable so it can be
    // copied.
    path->setObjectName(QStringLiteral("libraryPath"));
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *count = new QLabel(QString::number(noteCount), central);
    count->setObjectName(QStringLiteral("noteCount"));
    layout->addWidget(path);
    layout->addWidget(count);
    layout->addStretch();
    setCentralWidget(central);
    resize(960, 640);
}

} // namespace Folivra::Ui
