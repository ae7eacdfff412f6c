// The program's icon as pixmaps, made at build time from its one SVG, so that the program draws
// its icon without Qt's SVG code: a PNG of each size desktops ask for, an ICO of them for
// Windows (its entries PNG, as Windows takes them since Vista).
//
// Usage: chekprint-iconmaker SVG FOLDER SIZE...
// Writes FOLDER/chekprint-SIZE.png for each SIZE, and FOLDER/chekprint.ico of them all.

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

void put16(QByteArray& out, unsigned value) {
    out.append(static_cast<char>(value & 0xFFU));
    out.append(static_cast<char>((value >> 8) & 0xFFU));
}
void put32(QByteArray& out, unsigned value) {
    put16(out, value & 0xFFFFU);
    put16(out, value >> 16);
}

// An ICO file of PNG images: its header, a directory entry each, then the images.
QByteArray icoOf(const QList<QPair<int, QByteArray>>& images) {
    QByteArray ico;
    put16(ico, 0);                                    // reserved
    put16(ico, 1);                                    // an icon
    put16(ico, static_cast<unsigned>(images.size())); // images
    auto offset = static_cast<unsigned>(6 + 16 * images.size());
    for (const auto& [size, png] : images) {
        const auto side = static_cast<char>(size >= 256 ? 0 : size); // 0 stands for 256
        ico.append(side);
        ico.append(side);
        ico.append('\0'); // no palette
        ico.append('\0'); // reserved
        put16(ico, 1);    // planes
        put16(ico, 32);   // bits a pixel
        put32(ico, static_cast<unsigned>(png.size()));
        put32(ico, offset);
        offset += static_cast<unsigned>(png.size());
    }
    for (const auto& image : images)
        ico.append(image.second);
    return ico;
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

int main(int argc, char* argv[]) {
    // Drawing needs no screen: the build machine may have none.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() < 4) {
        std::fputs("usage: chekprint-iconmaker SVG FOLDER SIZE...\n", stderr);
        return 2;
    }
    QSvgRenderer svg(args[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "chekprint-iconmaker: %s is no SVG it can draw\n",
                     qPrintable(args[1]));
        return 1;
    }
    QList<QPair<int, QByteArray>> images;
    for (const QString& arg : args.mid(3)) {
        bool ok = false;
        const int size = arg.toInt(&ok);
        if (!ok || size < 1 || size > 256) {
            std::fprintf(stderr, "chekprint-iconmaker: %s is no size from 1 to 256\n",
                         qPrintable(arg));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        painter.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        const QString path = QStringLiteral("%1/chekprint-%2.png").arg(args[2]).arg(size);
        if (!image.save(&buffer, "PNG") || !write(path, png)) {
            std::fprintf(stderr, "chekprint-iconmaker: cannot write %s\n", qPrintable(path));
            return 1;
        }
        images.append({size, png});
    }
    const QString ico = args[2] + QStringLiteral("/chekprint.ico");
    if (!write(ico, icoOf(images))) {
        std::fprintf(stderr, "chekprint-iconmaker: cannot write %s\n", qPrintable(ico));
        return 1;
    }
    return 0;
}
