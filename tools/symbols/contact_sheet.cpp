// Contact sheet of the symbol set: every icon tinted white on a dark ground, large and at 24 px,
// with its name, for looking the set over by eye.
//
// Build and run (no project target needed):
//   g++ -std=c++20 -fPIC tools/symbols/contact_sheet.cpp -o /tmp/contact_sheet $(pkg-config --cflags --libs Qt6Svg Qt6Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/contact_sheet assets/symbols /tmp/symbols.png [size [name filter]]
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

namespace {

QImage tinted(QSvgRenderer& svg, int size, const QColor& colour)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    svg.render(&p, QRectF(0, 0, size, size));
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(img.rect(), colour);
    return img;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: contact_sheet <svg folder> <out.png> [icon size [name filter]]\n");
        return 2;
    }
    const int big = argc > 3 ? QString(argv[3]).toInt() : 64;
    const QDir dir(argv[1]);
    const QStringList files = dir.entryList({argc > 4 ? QString(argv[4]) : QString("*.svg")}, QDir::Files, QDir::Name);
    const int cols = 10;
    const int cellW = std::max(big + 48, 150), cellH = big + 40;
    const int rows = int((files.size() + cols - 1) / cols);
    QImage sheet(cols * cellW, rows * cellH, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(28, 28, 32));
    QPainter p(&sheet);
    QFont font = p.font();
    font.setPixelSize(10);
    p.setFont(font);
    for (int i = 0; i < files.size(); ++i) {
        QSvgRenderer svg(dir.filePath(files[i]));
        const int x = (i % cols) * cellW, y = (i / cols) * cellH;
        if (!svg.isValid()) {
            p.fillRect(x, y, cellW, cellH, Qt::red);
            continue;
        }
        p.drawImage(x + 6, y + 6, tinted(svg, big, Qt::white));
        p.drawImage(x + big + 14, y + 6, tinted(svg, 24, Qt::white));
        p.setPen(QColor(170, 170, 180));
        QString label = files[i].chopped(4);
        p.drawText(QRect(x + 2, y + big + 10, cellW - 4, 28), Qt::TextWrapAnywhere, label);
    }
    p.end();
    if (!sheet.save(argv[2])) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
