// The baseline of the start-up benchmark: the least a Qt program does to show
// an empty 1280 x 800 window and paint it once.

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1280, 800);
    window.show();
    QTimer::singleShot(0, &window, [&] {
        window.grab();
        QCoreApplication::quit();
    });
    return app.exec();
}
