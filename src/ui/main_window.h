#pragma once

#include <QMainWindow>

namespace Folivra::Ui {

// A plain window with the library path and the number of notes; the real screens replace it.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow(const QString &libraryRoot, int noteCount, QWidget *parent = nullptr);
};

} // namespace Folivra::Ui
