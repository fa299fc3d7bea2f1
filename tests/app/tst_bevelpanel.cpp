/*
 * Renders a BevelPanel into an image and checks its border, the position of its caption and its
 * focus policy pixel by pixel. The data function supplies one caption per row, a wide Japanese one
 * and a short Latin one, and the test body runs once for each.
 */
#include <QtTest>

#include "bevelpanel.h"

class TestBevelPanel : public QObject {
    Q_OBJECT

private slots:
    void raisedBevelAndCentredCaption_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::newRow("Japanese") << QStringLiteral("太陽電池表面積");
        QTest::newRow("short") << QStringLiteral("Rsh");
    }
    void raisedBevelAndCentredCaption()
    {
        QFETCH(QString, caption);
        BevelPanel panel;
        QFont font(QStringLiteral("IPAPGothic"));
        font.setPixelSize(12);
        panel.setFont(font);
        panel.setText(caption);
        panel.resize(97, 25);
        const QImage image = panel.grab().toImage();
        const QRgb light = panel.HighlightColour().rgb();
        const QRgb dark = panel.ShadowColour().rgb();
        QVERIFY(light != dark);

        // One pixel wide: light on the top and left edges, dark on the bottom and right.
        for (int x = 0; x < 96; ++x)
            QCOMPARE(image.pixel(x, 0), light);
        // Row 1 must already differ from the highlight, which proves the top line is a single
        // pixel thick.
        for (int x = 1; x < 96; ++x)
            QVERIFY(image.pixel(x, 1) != light);
        for (int y = 0; y < 24; ++y) {
            QCOMPARE(image.pixel(0, y), light);
            QCOMPARE(image.pixel(96, y), dark);
        }
        // The dark edges own both shared corners: (96, 0) and (0, 24) are dark, so the light runs
        // stop one pixel short.
        for (int x = 0; x < 97; ++x)
            QCOMPARE(image.pixel(x, 24), dark);

        // The caption's ink is centred both ways, within a pixel of rounding.
        const QRgb face = image.pixel(48, 2);
        // Starts as an inverted box, so right stays below left if no pixel differs from the face.
        int left = 97, right = -1, top = 25, bottom = -1;
        for (int y = 1; y < 24; ++y) {
            for (int x = 1; x < 96; ++x) {
                if (image.pixel(x, y) == face)
                    continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        QVERIFY2(right >= left, "no caption drawn");
        // Sums avoid halving: columns 0 to 96 have their centre at 48, so left + right should be
        // 96.
        QVERIFY(qAbs((left + right) - 96) <= 2);
        QVERIFY(qAbs((top + bottom) - 24) <= 3);
        QCOMPARE(panel.focusPolicy(), Qt::NoFocus);
    }
};

QTEST_MAIN(TestBevelPanel)
#include "tst_bevelpanel.moc"
