// The shipped symbol images: one SVG per symbol name, each a usable tintable template.
#include "resources/SymbolNames.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <cctype>
#include <gtest/gtest.h>
#include <string>

#include "TestSupport.h"

namespace {

using kiplo::resources::kSymbolNames;

QString symbolsDir() { return kiplo::testing::sourcePath(QStringLiteral("assets/symbols")); }

QString symbolPath(std::string_view name)
{
    return symbolsDir() + '/' + QString::fromUtf8(name.data(), qsizetype(name.size())) + ".svg";
}

// Renders the icon into the middle 24 x 24 px of a larger transparent canvas, so that anything
// drawn outside its view box shows up in the margin.
QImage renderWithMargin(QSvgRenderer& svg, int size, int margin)
{
    QImage img(size + 2 * margin, size + 2 * margin, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    svg.render(&p, QRectF(margin, margin, size, size));
    return img;
}

TEST(SymbolNames, AreDistinctFileNames)
{
    QSet<QString> seen;
    for (auto name : kSymbolNames) {
        const QString n = QString::fromUtf8(name.data(), qsizetype(name.size()));
        EXPECT_FALSE(n.isEmpty());
        EXPECT_FALSE(n.contains('/')) << n.toStdString();
        EXPECT_FALSE(seen.contains(n)) << "listed twice: " << n.toStdString();
        seen.insert(n);
    }
}

TEST(SymbolAssets, FolderHoldsOnlyListedSymbols)
{
    // A misspelt file would never be found by name while its symbol stays missing.
    QSet<QString> listed;
    for (auto name : kSymbolNames)
        listed.insert(QString::fromUtf8(name.data(), qsizetype(name.size())) + ".svg");
    const QStringList files = QDir(symbolsDir()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& f : files)
        EXPECT_TRUE(listed.contains(f)) << "not a symbol name: " << f.toStdString();
}

class SymbolAsset : public ::testing::TestWithParam<std::string_view> {};

TEST_P(SymbolAsset, IsATemplateThatRendersAt24Px)
{
    const QString path = symbolPath(GetParam());
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();

    QSvgRenderer svg(path);
    ASSERT_TRUE(svg.isValid()) << path.toStdString();
    EXPECT_EQ(svg.viewBoxF(), QRectF(0, 0, 24, 24));

    constexpr int size = 24, margin = 8;
    const QImage img = renderWithMargin(svg, size, margin);
    const QRect box(margin, margin, size, size);

    int solid = 0;
    int outside = 0;
    int coloured = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb px = img.pixel(x, y);
            const int a = qAlpha(px);
            if (a == 0)
                continue;
            if (!box.contains(x, y))
                ++outside;
            if (a >= 128)
                ++solid;
            // Templates are black: the caller tints them, so any colour would be lost or wrong.
            if (qRed(px) > 8 || qGreen(px) > 8 || qBlue(px) > 8)
                ++coloured;
        }
    }
    EXPECT_GE(solid, 12) << "too little ink to read at 24 px";
    EXPECT_EQ(outside, 0) << "drawn outside the 24 x 24 view box";
    EXPECT_EQ(coloured, 0) << "not drawn in black";

    // The ground is transparent: no backdrop filling the corners.
    for (QPoint corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
        EXPECT_EQ(qAlpha(img.pixel(corner)), 0) << "opaque corner at " << corner.x() << "," << corner.y();
}

std::string testName(const ::testing::TestParamInfo<std::string_view>& info)
{
    std::string s(info.param);
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(AllNames, SymbolAsset, ::testing::ValuesIn(kSymbolNames), testName);

} // namespace
