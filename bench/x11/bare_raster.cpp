// The second yardstick for start-up time: the least a Qt program does to show a small window at all,
// painted with QPainter into a raster window (no Qt Quick, no widgets), titled like the control panel.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

namespace {
class BlackWindow : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(QPoint(0, 0), size()), Qt::black);
    }
};
} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    BlackWindow window;
    window.setTitle(QStringLiteral("Velmora controls"));
    window.setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setGeometry(870, 0, 180, 32);
    window.show();
    return app.exec();
}
