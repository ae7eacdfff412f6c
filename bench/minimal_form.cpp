// The fairer yardstick for start-up: a Qt Widgets main window with what every such form has
// before its map (a menu, a status bar, a plain text box and a button), so that it loads its
// fonts before the map as the program does.

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("minimal form"));
    window.menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Open"));
    auto* central = new QWidget(&window);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(new QPlainTextEdit(QStringLiteral("text"), central));
    layout->addWidget(new QPushButton(QStringLiteral("Button"), central));
    window.setCentralWidget(central);
    window.statusBar()->showMessage(QStringLiteral("ready"));
    window.resize(657, 524);
    window.show();
    return QApplication::exec();
}
