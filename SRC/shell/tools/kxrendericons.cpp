// Renders the pictures of the user-interface data from SVG files: each line
// of the list names the picture to write, its size in pixels and the SVG it
// is drawn from, relative to the source folder ("./" paths relative to the
// list's own folder).
//   kxrendericons LIST SOURCE-FOLDER OUTPUT-FOLDER
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: kxrendericons LIST SOURCE-FOLDER OUTPUT-FOLDER\n");
        return 2;
    }
    QFile list(QString::fromLocal8Bit(argv[1]));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "kxrendericons: can not read %s\n", argv[1]);
        return 1;
    }
    QDir const source(QString::fromLocal8Bit(argv[2]));
    QDir const output(QString::fromLocal8Bit(argv[3]));
    QTextStream in(&list);
    int line = 0;
    while (!in.atEnd()) {
        QString const text = in.readLine().trimmed();
        ++line;
        if (text.isEmpty() || text.startsWith(QLatin1Char('#')))
            continue;
        QStringList const fields = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool sized = false;
        int const size = fields.size() == 3 ? fields[1].toInt(&sized) : 0;
        if (!sized || size < 1 || size > 1024) {
            std::fprintf(stderr, "kxrendericons: %s:%d: want PICTURE SIZE SVG\n", argv[1], line);
            return 1;
        }
        QString const svg = fields[2].startsWith(QLatin1String("./"))
                                ? QFileInfo(list).dir().filePath(fields[2].mid(2))
                                : source.filePath(fields[2]);
        QSvgRenderer renderer(svg);
        if (!renderer.isValid()) {
            std::fprintf(stderr, "kxrendericons: can not read %s\n", qPrintable(svg));
            return 1;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter, QRectF(0, 0, size, size));
        }
        QString const target = output.filePath(fields[0]);
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!image.save(target, "PNG")) {
            std::fprintf(stderr, "kxrendericons: can not write %s\n", qPrintable(target));
            return 1;
        }
    }
    return 0;
}
