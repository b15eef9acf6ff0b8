// The floor of the start-up benchmark: the least a Qt program does to show a
// 1280 x 800 window that paints one line of Chinese text. Any program that
// shows Chinese pays for loading a CJK font, so this is the honest baseline.
//
// It announces its first painted frame the way the program does (see
// src/app/startupmarks.h): a line "painted" on standard output once the frame
// has been drawn and flushed. With a file argument it also writes that frame
// as an image and exits (a quick look that the text was drawn).

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class ChineseLine : public QWidget
{
public:
    QString shotFile;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x1e, 0x1f, 0x22));
        p.setPen(QColor(0xe6, 0xe6, 0xe6));
        p.drawText(QPoint(40, 60), QStringLiteral("长夜将尽，灯下的稿纸还剩最后一章。"));
        if (!m_announced) {
            m_announced = true;
            // Queued, so it runs after this frame has been flushed.
            QTimer::singleShot(0, this, [this] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                if (!shotFile.isEmpty())
                    grab().save(shotFile);
                QCoreApplication::quit();
            });
        }
    }

private:
    bool m_announced = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ChineseLine window;
    if (argc > 1)
        window.shotFile = QString::fromLocal8Bit(argv[1]);
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
