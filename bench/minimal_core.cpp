// The floor of a command-line mode: a Qt Core program that makes its application object and
// copies a file to standard output, as `chekprint --dump FILE` does at least.
#include <QCoreApplication>
#include <QFile>

int main(int argc, char* argv[]) {
    const QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QFile in(args.value(1));
    QFile out;
    if (!in.open(QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly))
        return 1;
    return out.write(in.readAll()) >= 0 ? 0 : 1;
}
