// The toolkit's floor: a Qt Widgets program that opens one empty window of the same size.

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Folivra"));
    window.resize(1200, 760);
    window.show();
    return app.exec();
}
