// The baseline of the start-up benchmark: the least a Qt program does to show
// an empty 1280 x 800 window, paint it once and write that frame as an image
// file (the program's screenshot does the same last step).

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
        if (argc > 1)
            window.grab().save(QString::fromLocal8Bit(argv[1]));
        else
            window.grab();
        QCoreApplication::quit();
    });
    return app.exec();
}
