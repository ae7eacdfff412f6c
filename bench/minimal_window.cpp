// The yardstick for start-up: the least Qt Widgets window there is.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.resize(657, 524);
    window.show();
    return QApplication::exec();
}
