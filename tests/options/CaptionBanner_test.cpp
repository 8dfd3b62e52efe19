// Tests of the caption banner: the gradient's bands for several widths, flat bars, and the cached background.
#include <gtest/gtest.h>

#include <QImage>

#include <ostream>

#include "ui/controls/CCaptionStatic.h"
#include "ui/controls/CaptionGradient.h"

namespace {

constexpr CaptionColour kRight{166, 202, 240};  // the gradient end of a title bar
constexpr CaptionColour kLeft{10, 36, 106};     // the active caption

struct BandCase {
    int width;
    int bandWidth;
    std::size_t bands;
    CaptionColour rightmost;  // the band at the right edge
    CaptionColour leftmost;   // the last band before the rest
};

void PrintTo(const BandCase& c, std::ostream* out)
{
    *out << c.width << " pixels";
}

class CaptionBands : public ::testing::TestWithParam<BandCase> {};

TEST_P(CaptionBands, WalkFromTheRightInBandsTruncatedTowardTheRightColour)
{
    const BandCase& c = GetParam();
    const CaptionGradient gradient = ComputeCaptionGradient(0, c.width, kRight, kLeft);
    EXPECT_EQ(gradient.bandWidth, c.bandWidth);
    ASSERT_EQ(gradient.bands.size(), c.bands);
    EXPECT_EQ(gradient.bands.front().x, c.width - c.bandWidth);
    EXPECT_EQ(gradient.bands.front().colour, c.rightmost);
    EXPECT_EQ(gradient.bands.back().colour, c.leftmost);
    // The bands tile the bar from the right edge; the rest, at most one band wide, is the left colour.
    int x = c.width;
    for (const CaptionBand& band : gradient.bands) {
        EXPECT_EQ(band.x + band.width, x);
        EXPECT_EQ(band.width, c.bandWidth);
        x = band.x;
    }
    EXPECT_EQ(gradient.rest.x, 0);
    EXPECT_EQ(gradient.rest.width, x);
    EXPECT_LE(gradient.rest.width, c.bandWidth);
    EXPECT_EQ(gradient.rest.colour, kLeft);
}

// 128: t runs 1..127 of 128; 200: 1..199 of 200; 1280: 10..1270 of 1280 in bands of 10.
// Red 166 -> 10 (156 apart), green 202 -> 36 (166), blue 240 -> 106 (134).
INSTANTIATE_TEST_SUITE_P(Widths, CaptionBands,
                         ::testing::Values(BandCase{128, 1, 127, {165, 201, 239}, {12, 38, 108}},
                                           BandCase{200, 1, 199, {166, 202, 240}, {11, 37, 107}},
                                           BandCase{1280, 10, 127, {165, 201, 239}, {12, 38, 108}}),
                         [](const auto& test) { return "Width" + std::to_string(test.param.width); });

TEST(CaptionGradient, AMiddleBandAndTheTruncationTowardTheRightColourBothWays)
{
    const CaptionGradient down = ComputeCaptionGradient(0, 200, kRight, kLeft);
    // x = 100: t = 100, half of each distance, truncated toward the right colour.
    const CaptionBand& middle = down.bands[99];
    EXPECT_EQ(middle.x, 100);
    EXPECT_EQ(middle.colour, (CaptionColour{88, 119, 173}));

    const CaptionGradient up = ComputeCaptionGradient(0, 128, {0, 0, 0}, {255, 255, 255});
    EXPECT_EQ(up.bands.front().colour, (CaptionColour{1, 1, 1}));        // 255 / 128 = 1.99
    EXPECT_EQ(up.bands.back().colour, (CaptionColour{253, 253, 253}));   // 255 * 127 / 128 = 253.01
}

TEST(CaptionGradient, EqualColoursGiveAFlatBar)
{
    const CaptionColour flat{212, 208, 200};
    for (const int width : {1, 5, 128, 300, 1280}) {
        const CaptionGradient gradient = ComputeCaptionGradient(0, width, flat, flat);
        for (const CaptionBand& band : gradient.bands)
            EXPECT_EQ(band.colour, flat) << width;
        EXPECT_EQ(gradient.rest.colour, flat);
    }
    // A bar one pixel wide is all rest.
    const CaptionGradient narrow = ComputeCaptionGradient(0, 1, kRight, kLeft);
    EXPECT_TRUE(narrow.bands.empty());
    EXPECT_EQ(narrow.rest.width, 1);
}

TEST(CCaptionStatic, BackgroundIsBuiltOnceAndTextChangesOnlyRepaint)
{
    CCaptionStatic banner;
    banner.m_bannerText = QStringLiteral("Halvern");
    banner.m_faceName = QStringLiteral("Verdana");
    banner.m_fontHeight = 14;
    banner.m_fontWeight = 700;
    banner.resize(202, 22);
    QPalette palette = banner.palette();
    palette.setColor(QPalette::Highlight, QColor(10, 36, 106));
    palette.setColor(QPalette::Window, QColor(166, 202, 240));
    banner.setPalette(palette);

    (void)banner.grab();
    EXPECT_EQ(banner.BackgroundBuilds(), 1);
    banner.SetText(QStringLiteral("General"));
    banner.SetText(QStringLiteral("DNS"));
    (void)banner.grab();
    EXPECT_EQ(banner.BackgroundBuilds(), 1) << "a text change must not rebuild the gradient";
    EXPECT_EQ(banner.Text(), "DNS");

    const QImage background = banner.Background().toImage();
    ASSERT_EQ(background.width(), 200);  // inside the one-pixel edge
    EXPECT_EQ(QColor(background.pixel(0, 0)), QColor(10, 36, 106));
    // The rightmost band: t = 1 of 200 moves no channel by a whole step.
    EXPECT_EQ(QColor(background.pixel(199, 0)), QColor(166, 202, 240));
    EXPECT_EQ(QColor(background.pixel(100, 0)), QColor(88, 119, 173));
}

}  // namespace
