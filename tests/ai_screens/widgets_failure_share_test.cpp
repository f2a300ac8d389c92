// The failure view (its parts, long messages wrapped and centred, never cut, scrolling in its
// sheet) and the share sheet of the AI screens (the image saved as a JPEG, the items copied when
// it opens, nothing for no items).
#include "ai/screens/widgets/ConversionFailureView.h"
#include "ai/screens/widgets/ShareActivity.h"

#include "ui/controls/BoundSheet.h"

#include <QDir>
#include <QFileDialog>
#include <QPalette>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "TestSupport.h"

namespace kiplo {
namespace {

using namespace testing;

// Columns and rows of bright ink (text) in `rect`.
QRect inkIn(const QImage& frame, const QRect& rect, int threshold = 90)
{
    // The union starts from a null rectangle, so a region without ink returns an empty one and
    // callers can test isEmpty(). Coordinates are those of the frame, and `rect` has to lie inside
    // it because every pixel is read unchecked.
    QRect bounds;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (qGray(frame.pixel(x, y)) > threshold)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Wide limits on each channel let blended edge pixels count too, while white text fails on blue
// and the dark card fails on red.
bool orange(QRgb p) { return qRed(p) > 200 && qGreen(p) > 120 && qGreen(p) < 190 && qBlue(p) < 60; }

TEST(ConversionFailureView, AnEmptyMessageLeavesTheSymbolAndFailed)
{
    QWidget ground;
    ground.setAutoFillBackground(true);
    ground.setPalette(QPalette(Qt::black));
    auto* view = new ConversionFailureView(QString(), &ground);
    // No layout manages the view, so it has to be given its size before the window is painted.
    view->resize(view->sizeHint());
    ASSERT_TRUE(showWindow(&ground, QSize(300, 200)));
    EXPECT_TRUE(view->messageLines().empty());
    // With no message there is neither a line nor a gap for one: 16 above, the symbol, 12, the
    // title, 16 below, rounded up to whole pixels.
    EXPECT_EQ(view->height(), int(std::ceil(16 + view->symbolRect().height() + 12 + view->titleRect().height() + 16)));
    const QImage frame = paintedWindow(&ground);
    // Row 3 lies in the 16 of padding above the symbol, so only the card's fill is there.
    EXPECT_EQ(frame.pixel(view->width() / 2, 3), QColor(28, 28, 30).rgb()) << "the card";
    bool sawOrange = false;
    const QRect symbol = view->symbolRect().toAlignedRect();
    for (int y = symbol.top(); y <= symbol.bottom(); ++y)
        for (int x = symbol.left(); x <= symbol.right(); ++x)
            sawOrange |= orange(frame.pixel(x, y));
    EXPECT_TRUE(sawOrange);
    // The two extra pixels on each side take in letter edges that spill over the title's
    // rectangle.
    const QRect title = inkIn(frame, view->titleRect().toAlignedRect().adjusted(-2, -2, 2, 2));
    ASSERT_FALSE(title.isEmpty()) << "\"Failed\"";
    EXPECT_NEAR(title.center().x(), view->width() / 2.0, 2);
    // The strip starts two rows under the title's ink and ends at row height - 2, which leaves out
    // the card's last row.
    EXPECT_TRUE(inkIn(frame, QRect(0, title.bottom() + 2, view->width(), view->height() - title.bottom() - 3)).isEmpty())
        << "nothing under the title";
}

TEST(ConversionFailureView, ALongMessageWrapsOntoCentredLinesAndIsNeverCut)
{
    const QString words = QStringLiteral("The service could not finish the conversion of this photo. ").repeated(6);
    const QString unbroken = QString(300, QLatin1Char('x')); // one word wider than any line
    for (const QString& message : {words, unbroken}) {
        SCOPED_TRACE(message.left(12).toStdString());
        QWidget ground;
        ground.setAutoFillBackground(true);
        ground.setPalette(QPalette(Qt::black));
        auto* view = new ConversionFailureView(message, &ground);
        // The height follows from the width, so both are set together; the window is then made
        // tall enough to hold every line.
        view->resize(320, view->heightForWidth(320));
        ASSERT_TRUE(showWindow(&ground, QSize(340, view->height() + 10)));
        const std::vector<QString> lines = view->messageLines();
        ASSERT_GT(lines.size(), 3u);
        QString joined;
        for (const QString& line : lines)
            joined += line;
        // The lines are joined without a separator, so each must keep its trailing spaces; a
        // dropped space fails here just as a lost word does.
        EXPECT_EQ(joined, message) << "every character laid out";
        const QImage frame = paintedWindow(&ground);
        const QRect text = view->messageRect().toAlignedRect();
        EXPECT_LE(text.bottom(), view->height() - 16);
        // Each line's ink is centred in the message's width.
        const double lineHeight = double(text.height()) / double(lines.size());
        // The last line is not measured. Writing i + 1 < size avoids subtracting from an unsigned
        // size.
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            const QRect band(text.left(), int(text.top() + i * lineHeight), text.width(), int(lineHeight));
            // A threshold of 60 instead of the default 90 also catches the fainter message text,
            // yet stays above the card's grey of about 28.
            const QRect ink = inkIn(frame, band, 60);
            ASSERT_FALSE(ink.isEmpty()) << i;
            EXPECT_NEAR(ink.center().x(), text.center().x(), 4) << i;
        }
    }
}

TEST(ConversionFailureView, TenThousandCharactersScrollInTheirSheet)
{
    QWidget host;
    host.setAutoFillBackground(true);
    host.setPalette(QPalette(QColor(128, 128, 128)));
    Published<bool> shown{false};
    QString message;
    // The loop stops after "word1234 ", at 10005 characters.
    for (int i = 0; message.size() < 10000; ++i)
        message += QStringLiteral("word%1 ").arg(i);
    auto* view = new ConversionFailureView(message);
    ASSERT_TRUE(showWindow(&host, QSize(844, 390)));
    QPointer<BoundSheet> sheet = BoundSheet::present(&host, Binding<bool>::of(shown), view);
    // The card's size is checked only once its current geometry has reached its final one.
    ASSERT_TRUE(pumpUntil([&] { return sheet->cardGeometry() == sheet->cardRect(); }));
    EXPECT_EQ(sheet->cardRect().height(), 390 - 40);
    EXPECT_EQ(sheet->cardRect().width(), 844 - 40);
    auto* scroll = sheet->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    waitForPaint();
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    waitForPaint();
    // The message ends in a space, so its last section is empty and -2 yields "word1234 " with
    // that space. The final line must hold exactly this word, so another width or font can change
    // the expected value.
    EXPECT_EQ(view->messageLines().back(), message.section(QLatin1Char(' '), -2)) << "the end can be reached";
}

gpu::PlatformImage picture()
{
    // One flat colour keeps JPEG loss small, so the decoded pixel can be compared within 6 levels
    // per channel.
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(QColor(30, 140, 90));
    return gpu::PlatformImage(image);
}

TEST(ShareActivity, AnImageIsSavedAsAJpegThatDecodesToIt)
{
    QWidget parent;
    QPointer<ShareSheet> sheet = ai::presentShareSheet(&parent, {picture()});
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->items().size(), 1u);
    EXPECT_EQ(sheet->item().fileName(), "AI_Edit.jpg");
    QFileDialog* dialog = sheet->saveAs();
    ASSERT_TRUE(dialog);
    const QString target = QDir(homeDir()).filePath("shared.jpg");
    dialog->selectFile(target);
    // QFileDialog::accept is protected, so the slot is invoked by name.
    QMetaObject::invokeMethod(dialog, "accept");
    // The QPointer turns null once the sheet is destroyed; the saved file is read after that.
    ASSERT_TRUE(pumpUntil([&] { return sheet.isNull(); }));
    const gpu::PlatformImage saved = gpu::PlatformImage::fromFile(target);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.pixelSize(), QSize(160, 120));
    const QColor middle = saved.bitmap().pixelColor(80, 60);
    EXPECT_NEAR(middle.red(), 30, 6);
    EXPECT_NEAR(middle.green(), 140, 6);
    EXPECT_NEAR(middle.blue(), 90, 6);
}

TEST(ShareActivity, TheItemsAreCopiedWhenItOpensAndNoneOpenNothing)
{
    QWidget parent;
    std::vector<gpu::PlatformImage> items{picture()};
    // Copies of a QImage that share their data share this key, so it tells the original picture
    // from a replacement.
    const qint64 first = items.front().bitmap().cacheKey();
    QPointer<ShareSheet> sheet = ai::presentShareSheet(&parent, items);
    ASSERT_TRUE(sheet);
    QImage other(10, 10, QImage::Format_RGB32);
    other.fill(Qt::red);
    // Replacing an element and then adding one shows that neither the contents nor the count of
    // the open sheet follows the caller's vector.
    items.front() = gpu::PlatformImage(other);
    items.push_back(gpu::PlatformImage(other));
    ASSERT_EQ(sheet->items().size(), 1u);
    EXPECT_EQ(sheet->item().platformImage().bitmap().cacheKey(), first);
    sheet->reject();

    // The first sheet must be gone before the search for ShareSheet children at the end, or it
    // would be found there.
    ASSERT_TRUE(pumpUntil([&] { return sheet.isNull(); }));

    LogCapture log;
    EXPECT_EQ(ai::presentShareSheet(&parent, {}), nullptr);
    EXPECT_EQ(ai::presentShareSheet(&parent, {gpu::PlatformImage()}), nullptr) << "an empty image is no item";
    // One line for each refused call: the empty list and the list holding only an empty image.
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.contains("Nothing to share"));
    EXPECT_TRUE(parent.findChildren<ShareSheet*>().empty());
}

} // namespace
} // namespace kiplo
