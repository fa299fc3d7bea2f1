/*
 * Draws a line chart with a title, a left, a bottom and an optional right axis, point sets,
 * labelled markers and a legend, and lets the mouse zoom and pan it. The axis ranges decide what
 * is shown; Layout turns them, the fonts and the widget's size into pixel positions, which both
 * painting and mouse handling use. Changes of view go through ChangeView, which passes the ranges
 * to m_view and copies the result back. Setters store their value and request a repaint. Series
 * are held by guarded pointers, so a destroyed series becomes null and is skipped. A left drag
 * zooms, a right drag pans, and a right click without movement asks for the menu.
 */
#include "characteristicchart.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "decimalseparator.h"
#include "markerlabels.h"
#include "measuredview.h"
#include "numbertext.h"

namespace {

constexpr int BevelWidth = 1; // [px]
constexpr int Margin = 4;     // [px] inside the bevel
constexpr int LabelGap = 2;   // [px] between a tick and its label, and a label and the axis title
constexpr int TitleGap = 4;   // [px] between the left axis title and its labels
// Room to the right of the plot for half of the last bottom label [px].
constexpr int RightRoom = 12;

const QColor GridColour(0x80, 0x80, 0x80);
// The keyboard's frame: the chart menu's highlight blue, 4.7:1 on the
// window's grey (#efefef), above the 3:1 a focus mark needs to be seen.
const QColor FocusFrameColour(0x26, 0x70, 0x9e);
const QColor TickColour(0x80, 0x80, 0x80);

// Gaps around the legend [px]: to the plot's frame, and around its entries.
constexpr int LegendMargin = 6;
constexpr int LegendPadding = 4;
constexpr int LegendSampleLength = 18; // [px] of line before each entry's text
constexpr int MarkerRadius = 3;        // [px]

QString LabelText(double value, double step)
{
    return QString::fromStdString(AxisLabelText(value, step, DecimalSeparator()));
}

// Keeps the order and count of the values, because the painting code uses one index for a label's
// position and its text.
QStringList LabelTexts(const std::vector<double>& values, double step)
{
    QStringList texts;
    for (const double value : values)
        texts << LabelText(value, step);
    return texts;
}

// Gives 0 for an empty list, so an axis without labels takes no label width.
int WidestLabel(const QFontMetrics& metrics, const QStringList& texts)
{
    int widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    return widest;
}

// QRect::right() is the last pixel inside the rectangle, so the range's maximum falls on the
// plot's last column. The result is fractional, and callers round it before drawing.
double MapX(double value, const QRect& plot, const AxisRange& range)
{
    return MapToPixel(value, range.Minimum, range.Maximum, plot.left(), plot.right());
}

// The bottom edge is passed first because pixel rows grow downwards while values grow upwards: the
// minimum belongs to plot.bottom() and the maximum to plot.top().
double MapY(double value, const QRect& plot, const AxisRange& range)
{
    return MapToPixel(value, range.Minimum, range.Maximum, plot.bottom(), plot.top());
}

} // namespace

// Wraps the cellsim function of the same name, converting Qt's rectangle on the way in and the
// pixel points to QPolygon on the way out. paintEvent calls back() on each polygon, so each must
// hold at least one point.
std::vector<QPolygon> SeriesPolylines(const std::vector<double>& x, const std::vector<double>& y, const QRect& plot,
                                      const AxisRange& xRange, const AxisRange& yRange)
{
    std::vector<QPolygon> polygons;
    const cellsim::PixelRect rect{plot.left(), plot.top(), plot.right(), plot.bottom()};
    for (const cellsim::Polyline& line : cellsim::SeriesPolylines(x, y, rect, xRange, yRange)) {
        QPolygon polygon;
        polygon.reserve(static_cast<qsizetype>(line.size()));
        for (const cellsim::PixelPoint& p : line)
            polygon.append(QPoint(p.X, p.Y));
        polygons.push_back(std::move(polygon));
    }
    return polygons;
}

CharacteristicChart::CharacteristicChart(QWidget* parent) : QWidget(parent)
{
    // A tab stop, so the keyboard reaches its menu; a click does not take
    // the focus from the field being typed in.
    setFocusPolicy(Qt::TabFocus);
    // paintEvent fills the whole widget itself, so Qt need not fill the background first.
    setAutoFillBackground(false);
}

void CharacteristicChart::SetTitle(const QString& text, const QFont& font, const QColor& colour)
{
    m_titleText = text;
    m_titleFont = font;
    m_titleColour = colour;
    update();
}

// The series must not be null, since it is dereferenced here. The chart keeps a guarded pointer
// and does not delete the series. Series are painted in the order they were added, later ones on
// top.
void CharacteristicChart::AddSeries(FastLineSeries* series)
{
    m_series.emplace_back(series);
    series->SetParentChart(this);
    update();
}

void CharacteristicChart::RemoveSeries(FastLineSeries* series)
{
    // Entries whose series has been destroyed are swept out as well, so indexes passed to Series
    // can shift by more than one.
    std::erase_if(m_series, [series](const QPointer<FastLineSeries>& held) { return held == series || !held; });
    if (series && series->ParentChart() == this)
        series->SetParentChart(nullptr);
    // The parent is cleared above only if it is still this chart, so a series that has since been
    // added to another chart keeps its new parent.
    update();
}

// While the axis is hidden, the series, point sets and markers that belong to it are not painted
// either, because Layout then leaves RightRange unset.
void CharacteristicChart::SetRightAxisVisible(bool visible)
{
    m_rightVisible = visible;
    update();
}

// The right axis has no independent range: Layout multiplies the left range by this factor. With a
// left range of 0 to 10 and a factor of 2, the right axis runs from 0 to 20.
void CharacteristicChart::SetRightAxisScale(double rightPerLeft)
{
    m_rightPerLeft = rightPerLeft;
    update();
}

// m_view receives the axis ranges only inside ChangeView, so its copy may be out of date between
// changes. Unless the view is zoomed, the axis's own range is therefore the answer.
AxisRange CharacteristicChart::UnzoomedLeftRange() const
{
    return m_view.IsZoomed() ? m_view.UnzoomedLeft() : m_left.Range;
}

void CharacteristicChart::SetLegendVisible(bool visible)
{
    m_legendVisible = visible;
    update();
}

// Replaces the whole collection; the sets are not merged with those held before.
void CharacteristicChart::SetPointSets(std::vector<ChartPointSet> sets)
{
    m_pointSets = std::move(sets);
    update();
}

// For a set on the right axis, the layout must have been made while that axis was visible, as
// RightRange is filled only then. Both callers skip such sets while the axis is hidden.
std::vector<QPoint> CharacteristicChart::PointSetPixels(const ChartPointSet& set, const ChartLayout& layout) const
{
    const QRect& plot = layout.PlotRect;
    const AxisRange& yRange = set.OnRightAxis ? layout.RightRange : m_left.Range;
    std::vector<QPoint> points;
    for (const cellsim::PixelPoint& p : cellsim::MarkerPixels(
             set.X, set.Y, {plot.left(), plot.top(), plot.right(), plot.bottom()}, m_bottom.Range, yRange))
        points.emplace_back(p.X, p.Y);
    return points;
}

// Sets both ranges through the view, as a zoom does, instead of assigning them to the axes
// directly, so the view's record and the axes stay in step.
void CharacteristicChart::ShowRanges(const AxisRange& bottom, const AxisRange& left)
{
    ChangeView([&](cellsim::ChartView& view) { view.ZoomTo(bottom, left); });
    update();
}

AxisRange CharacteristicChart::UnzoomedBottomRange() const
{
    return m_view.IsZoomed() ? m_view.UnzoomedBottom() : m_bottom.Range;
}

// Replaces all markers. PlacedMarkers returns pointers into this vector, so its result must not be
// kept across this call.
void CharacteristicChart::SetMarkers(std::vector<ChartMarker> markers)
{
    m_markers = std::move(markers);
    update();
}

// An index outside the list gives null, and so does a valid index whose series has been destroyed;
// callers must check the result in both cases.
FastLineSeries* CharacteristicChart::Series(int index) const
{
    if (index < 0 || index >= SeriesCount())
        return nullptr;
    return m_series[static_cast<std::size_t>(index)];
}

// Works out all positions afresh and stores nothing, so painting and mouse handling agree for the
// same size, fonts and ranges. The order matters: the plot's height fixes the left labels, their
// width fixes the plot's left edge, the right axis fixes its right edge, and only then is the
// width known from which the bottom label step is chosen.
ChartLayout CharacteristicChart::Layout() const
{
    ChartLayout layout;
    const QFontMetrics titleMetrics(m_titleFont);
    const QFontMetrics leftLabelMetrics(m_left.LabelsFont);
    const QFontMetrics bottomLabelMetrics(m_bottom.LabelsFont);
    const QFontMetrics leftTitleMetrics(m_left.TitleFont);
    const QFontMetrics bottomTitleMetrics(m_bottom.TitleFont);
    const int inner = BevelWidth + Margin;

    const int titleHeight = m_titleText.isEmpty() ? 0 : titleMetrics.height();
    // Without a title the height is 0 and QRect::bottom() lies one above the top, so bottom() + 1
    // is still the first free row: 5 + 0 - 1 + 1 = 5.
    layout.TitleRect = QRect(inner, inner, width() - 2 * inner, titleHeight);

    // The top label is centred on the plot's top edge: leave half a label.
    const int leftLabelHeight = leftLabelMetrics.height();
    // With a title 16 pixels high starting at 5, the title ends at 20. Left labels 14 pixels high
    // need 14 / 2 + 2 = 9, more than the margin of 4, so the plot starts at 20 + 1 + 9 = 30.
    const int plotTop = layout.TitleRect.bottom() + 1 + std::max(Margin, leftLabelHeight / 2 + LabelGap);

    const int bottomTitleHeight =
        m_bottom.Title.isEmpty() ? 0 : std::max(m_bottom.TitleSize, bottomTitleMetrics.height());
    // Adds up what stands below the plot from top to bottom: axis line, ticks, labels, title,
    // margin and bevel. paintEvent places the parts by the same sums, so a change here needs one
    // there.
    const int belowPlot = m_bottom.Width + m_bottom.TickLength + LabelGap + bottomLabelMetrics.height() + LabelGap +
                          bottomTitleHeight + inner;
    // In a widget too low for all of this, the plot shrinks to a single row instead of turning
    // upside down.
    const int plotBottom = std::max(plotTop, height() - 1 - belowPlot);

    const AxisRange& leftRange = m_left.Range;
    layout.LeftStep = ChooseLabelStep(leftRange.Maximum - leftRange.Minimum, m_left.Increment, plotBottom - plotTop,
                                      leftLabelHeight);
    layout.LeftLabels = AxisLabelValues(leftRange.Minimum, leftRange.Maximum, layout.LeftStep);

    const int leftTitleWidth =
        m_left.Title.isEmpty() ? 0 : std::max(m_left.TitleSize, leftTitleMetrics.horizontalAdvance(m_left.Title));
    // The texts are made before the plot's left edge is known because their width decides it;
    // painting reuses them.
    layout.LeftLabelTexts = LabelTexts(layout.LeftLabels, layout.LeftStep);
    const int leftLabelsWidth = WidestLabel(leftLabelMetrics, layout.LeftLabelTexts);
    // With no title, labels 20 wide, ticks of 4 and an axis line of 2, this gives 5 + 0 + 4 + 20 +
    // 2 + 4 + 2 = 37.
    const int plotLeft =
        inner + leftTitleWidth + TitleGap + leftLabelsWidth + LabelGap + m_left.TickLength + m_left.Width;
    int rightRoom = RightRoom;
    if (m_rightVisible) {
        // Scaling both ends by one factor keeps the axes aligned: a left value v and the right
        // value v times the factor fall on the same pixel row.
        layout.RightRange = {leftRange.Minimum * m_rightPerLeft, leftRange.Maximum * m_rightPerLeft};
        const QFontMetrics rightLabelMetrics(m_right.LabelsFont);
        // The right axis chooses its own step from its own range and font, so its labels need not
        // stand level with the left ones or the grid lines.
        layout.RightStep = ChooseLabelStep(layout.RightRange.Maximum - layout.RightRange.Minimum, m_right.Increment,
                                           plotBottom - plotTop, rightLabelMetrics.height());
        layout.RightLabels = AxisLabelValues(layout.RightRange.Minimum, layout.RightRange.Maximum, layout.RightStep);
        layout.RightLabelTexts = LabelTexts(layout.RightLabels, layout.RightStep);
        const int rightTitleWidth =
            m_right.Title.isEmpty()
                ? 0
                : std::max(m_right.TitleSize, QFontMetrics(m_right.TitleFont).horizontalAdvance(m_right.Title));
        // Replaces the default room on the right. The terms run outwards from the plot in the
        // order in which PaintRightAxis draws them.
        rightRoom = m_right.Width + m_right.TickLength + LabelGap +
                    WidestLabel(rightLabelMetrics, layout.RightLabelTexts) + TitleGap + rightTitleWidth;
    }
    // As with the height, a widget that is too narrow leaves a plot of one column and not a
    // negative width.
    const int plotRight = std::max(plotLeft, width() - 1 - inner - rightRoom);
    layout.RightLabelsLeft = plotRight + m_right.Width + m_right.TickLength + LabelGap;
    layout.PlotRect = QRect(QPoint(plotLeft, plotTop), QPoint(plotRight, plotBottom));
    layout.LeftLabelsRight = plotLeft - m_left.Width - m_left.TickLength - LabelGap;
    layout.BottomLabelsTop = plotBottom + 1 + m_bottom.Width + m_bottom.TickLength + LabelGap;

    // The widest label depends on the step, so settle the step by widening.
    const AxisRange& bottomRange = m_bottom.Range;
    // The callback measures the widest label that a candidate step would produce over the current
    // range, so the step can be judged by the texts it leads to.
    const double step = SettleHorizontalLabelStep(bottomRange, m_bottom.Increment, plotRight - plotLeft, [&](double s) {
        return WidestLabel(bottomLabelMetrics, LabelTexts(AxisLabelValues(bottomRange.Minimum, bottomRange.Maximum, s), s));
    });
    layout.BottomStep = step;
    layout.BottomLabels = AxisLabelValues(bottomRange.Minimum, bottomRange.Maximum, step);
    layout.BottomLabelTexts = LabelTexts(layout.BottomLabels, step);
    return layout;
}

// Paints from back to front: background, bevel, title, grid, axes, labels, series, points, markers
// and legend, then the zoom rectangle and the focus frame. Moving a step changes what covers what.
void CharacteristicChart::paintEvent(QPaintEvent*)
{
    // One layout serves the whole paint, so grid, ticks, labels and lines rest on the same
    // numbers.
    const ChartLayout layout = Layout();
    const QRect& plot = layout.PlotRect;
    QPainter painter(this);

    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, 0, width() - 2, 0);
    painter.drawLine(0, 0, 0, height() - 2);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);

    painter.setFont(m_titleFont);
    painter.setPen(m_titleColour);
    painter.drawText(layout.TitleRect, Qt::AlignHCenter | Qt::AlignTop, m_titleText);

    // The rounded positions are kept and shared by grid lines, ticks and labels, so that all three
    // land on the same pixel.
    std::vector<int> bottomPixels;
    for (const double value : layout.BottomLabels)
        bottomPixels.push_back(static_cast<int>(std::lround(MapX(value, plot, m_bottom.Range))));
    std::vector<int> leftPixels;
    for (const double value : layout.LeftLabels)
        leftPixels.push_back(static_cast<int>(std::lround(MapY(value, plot, m_left.Range))));

    // Grid, dotted, at every label.
    QPen gridPen(GridColour, 1, Qt::DotLine);
    painter.setPen(gridPen);
    // Starts and ends one pixel inside the plot, so the dots do not run into the frame.
    for (const int x : bottomPixels)
        painter.drawLine(x, plot.top() + 1, x, plot.bottom() - 1);
    for (const int y : leftPixels)
        painter.drawLine(plot.left() + 1, y, plot.right() - 1, y);

    // The frame of the plot rectangle, then the axis lines over its edges.
    painter.setPen(QPen(Qt::black, 1));
    // With a one-pixel pen, drawRect reaches one pixel beyond the rectangle's width and height.
    // Shrinking it by one puts the right and bottom lines on plot.right() and plot.bottom().
    painter.drawRect(plot.adjusted(0, 0, -1, -1));
    // The axis line thickens outwards and ends on the plot's first column: with a width of 3 and
    // plot.left() at 40 it fills columns 38 to 40.
    painter.fillRect(QRect(plot.left() - m_left.Width + 1, plot.top(), m_left.Width, plot.height()), Qt::black);
    // Starts as far left as the left axis line does, so the corner where the two meet is filled,
    // and ends at plot.right().
    painter.fillRect(QRect(plot.left() - m_left.Width + 1, plot.bottom(), plot.width() + m_left.Width - 1,
                           m_bottom.Width),
                     Qt::black);

    // Ticks, outwards.
    painter.setPen(QPen(TickColour, 1));
    // The axis line fills the rows from plot.bottom() to plot.bottom() + Width - 1, so this is the
    // first row beneath it.
    const int bottomTickTop = plot.bottom() + m_bottom.Width;
    for (const int x : bottomPixels)
        painter.drawLine(x, bottomTickTop, x, bottomTickTop + m_bottom.TickLength - 1);
    if (m_bottom.MinorTickCount > 0 && layout.BottomStep > 0) {
        // A count of n splits each label interval into n + 1 parts: a step of 10 with 4 minor
        // ticks gives a minor step of 2.
        const double minorStep = layout.BottomStep / (m_bottom.MinorTickCount + 1);
        const std::vector<double> minors = AxisLabelValues(m_bottom.Range.Minimum, m_bottom.Range.Maximum, minorStep);
        for (const double value : minors) {
            const int x = static_cast<int>(std::lround(MapX(value, plot, m_bottom.Range)));
            // Minor values also fall on the labels. They are recognised by pixel and not by value,
            // so rounding errors in the values do not matter, and the full-length ticks stay as
            // drawn.
            if (std::find(bottomPixels.begin(), bottomPixels.end(), x) == bottomPixels.end())
                painter.drawLine(x, bottomTickTop, x, bottomTickTop + m_bottom.MinorTickLength - 1);
        }
    }
    // The first column outside the left axis line; ticks run left from here and cover TickLength
    // pixels.
    const int leftTickRight = plot.left() - m_left.Width;
    for (const int y : leftPixels)
        painter.drawLine(leftTickRight - m_left.TickLength + 1, y, leftTickRight, y);

    // Labels.
    painter.setPen(Qt::black);
    painter.setFont(m_bottom.LabelsFont);
    const QFontMetrics bottomMetrics(m_bottom.LabelsFont);
    for (std::size_t i = 0; i < bottomPixels.size(); ++i) {
        const QString& text = layout.BottomLabelTexts[static_cast<qsizetype>(i)];
        const int textWidth = bottomMetrics.horizontalAdvance(text);
        // One pixel wider than the measured text on each side, which leaves some slack before the
        // rectangle cuts the text.
        painter.drawText(QRect(bottomPixels[i] - textWidth / 2 - 1, layout.BottomLabelsTop, textWidth + 2,
                               bottomMetrics.height()),
                         Qt::AlignCenter, text);
    }
    painter.setFont(m_left.LabelsFont);
    const QFontMetrics leftMetrics(m_left.LabelsFont);
    for (std::size_t i = 0; i < leftPixels.size(); ++i) {
        const QString& text = layout.LeftLabelTexts[static_cast<qsizetype>(i)];
        const int textWidth = leftMetrics.horizontalAdvance(text);
        // The extra pixel of width makes the rectangle's last column equal LeftLabelsRight, the
        // line on which all left labels end.
        painter.drawText(QRect(layout.LeftLabelsRight - textWidth, leftPixels[i] - leftMetrics.height() / 2,
                               textWidth + 1, leftMetrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, text);
    }

    // Axis titles: the bottom one centred under its labels, the left one
    // written horizontally, left of its labels and level with the plot's middle.
    if (!m_bottom.Title.isEmpty()) {
        painter.setFont(m_bottom.TitleFont);
        // Repeats the sum Layout used to reserve room below the plot: the labels' height and one
        // gap under their top.
        const int top = layout.BottomLabelsTop + bottomMetrics.height() + LabelGap;
        painter.drawText(QRect(plot.left(), top, plot.width(), QFontMetrics(m_bottom.TitleFont).height()),
                         Qt::AlignHCenter | Qt::AlignTop, m_bottom.Title);
    }
    if (!m_left.Title.isEmpty()) {
        painter.setFont(m_left.TitleFont);
        const QFontMetrics metrics(m_left.TitleFont);
        const int inner = BevelWidth + Margin;
        // The width is the one Layout reserved for the title, so the text stays clear of the
        // labels to its right.
        painter.drawText(QRect(inner, plot.center().y() - metrics.height() / 2,
                               std::max(m_left.TitleSize, metrics.horizontalAdvance(m_left.Title)), metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, m_left.Title);
    }

    // The series. SeriesPolylines has cut the lines at the plot rectangle
    // already; the painter's own clipping would also drop the rectangle's edge
    // pixels, where a line that leaves the plot must end.
    if (m_rightVisible)
        PaintRightAxis(painter, layout);
    // Entries of destroyed series are passed over here and not erased; RemoveSeries does that.
    for (const auto& series : m_series) {
        if (!series)
            continue;
        // Without the right axis there is no RightRange to map the values with.
        if (series->OnRightAxis() && !m_rightVisible)
            continue;
        painter.setPen(QPen(series->SeriesColor(), series->LineWidth(), series->LineStyle()));
        const SeriesPointStore& points = series->Points();
        const AxisRange& yRange = series->OnRightAxis() ? layout.RightRange : m_left.Range;
        for (const QPolygon& line : SeriesPolylines(points.XValues(), points.YValues(), plot, m_bottom.Range, yRange)) {
            painter.drawPolyline(line);
            // A thin polyline leaves out its last pixel.
            painter.drawPoint(line.back());
        }
    }

    // Points and markers come after all series so that lines do not cover them, and the legend
    // follows so that its filled box stays readable.
    PaintPointSets(painter, layout);
    PaintMarkers(painter, layout);
    if (m_legendVisible)
        PaintLegend(painter, layout);

    if (m_drag == Drag::Zoom) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // The drag may go in any direction, so its corners are put in order before drawing;
        // m_dragStart and m_dragLast themselves keep the direction.
        painter.drawRect(QRect(m_dragStart, m_dragLast).normalized());
    }

    if (hasFocus() && !m_focusFrameHidden) {
        painter.setClipping(false);
        painter.setPen(QPen(FocusFrameColour, 1));
        painter.setBrush(Qt::NoBrush);
        // Frame k lies k pixels in from the edge, starting at 1 so that the bevel on pixel 0 stays
        // visible. The extra -1 allows for drawRect's additional pixel: at a width of 100, k = 1
        // draws columns 1 and 98.
        for (int k = 1; k <= FocusFrameWidth; ++k)
            painter.drawRect(rect().adjusted(k, k, -k - 1, -k - 1));
    }
}

// Needs a layout made while the right axis is visible, since the labels and their range are empty
// otherwise; paintEvent calls it only then.
void CharacteristicChart::PaintRightAxis(QPainter& painter, const ChartLayout& layout)
{
    const QRect& plot = layout.PlotRect;
    // Mirrors the left axis: the line begins on the plot's last column and thickens outwards, and
    // the ticks start in the first column beyond it.
    painter.fillRect(QRect(plot.right(), plot.top(), m_right.Width, plot.height()), Qt::black);
    const QFontMetrics metrics(m_right.LabelsFont);
    painter.setFont(m_right.LabelsFont);
    for (std::size_t i = 0; i < layout.RightLabels.size(); ++i) {
        const int y = static_cast<int>(std::lround(MapY(layout.RightLabels[i], plot, layout.RightRange)));
        painter.setPen(QPen(TickColour, 1));
        painter.drawLine(plot.right() + m_right.Width, y, plot.right() + m_right.Width + m_right.TickLength - 1, y);
        painter.setPen(Qt::black);
        const QString& text = layout.RightLabelTexts[static_cast<qsizetype>(i)];
        painter.drawText(QRect(layout.RightLabelsLeft, y - metrics.height() / 2, metrics.horizontalAdvance(text) + 1,
                               metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    if (!m_right.Title.isEmpty()) {
        // The title starts after the widest label and a gap, matching the room Layout set aside in
        // rightRoom.
        const int widest = WidestLabel(metrics, layout.RightLabelTexts);
        const QFontMetrics titleMetrics(m_right.TitleFont);
        painter.setFont(m_right.TitleFont);
        painter.setPen(Qt::black);
        painter.drawText(QRect(layout.RightLabelsLeft + widest + TitleGap, plot.center().y() - titleMetrics.height() / 2,
                               titleMetrics.horizontalAdvance(m_right.Title) + 1, titleMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, m_right.Title);
    }
}

// Finds the markers that are in view and places their texts together, so that the placement can
// take all labels into account. The returned pointers refer to m_markers and hold only until that
// vector changes.
std::vector<CharacteristicChart::PlacedMarker> CharacteristicChart::PlacedMarkers(const ChartLayout& layout) const
{
    const QRect& plot = layout.PlotRect;
    const QFontMetrics metrics(m_bottom.LabelsFont);
    std::vector<PlacedMarker> placed;
    std::vector<cellsim::MarkerLabel> labels;
    for (const ChartMarker& marker : m_markers) {
        if (marker.OnRightAxis && !m_rightVisible)
            continue;
        const AxisRange& yRange = marker.OnRightAxis ? layout.RightRange : m_left.Range;
        const double x = MapX(marker.X, plot, m_bottom.Range);
        const double y = MapY(marker.Y, plot, yRange);
        // A marker outside the plot is left out along with its text, not moved to the edge.
        // Written as a negated condition, the test also drops a position that is NaN, for which
        // every comparison is false.
        if (!(x >= plot.left() && x <= plot.right() && y >= plot.top() && y <= plot.bottom()))
            continue;
        const QPoint at(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
        placed.push_back({&marker, at, QRect()});
        if (!marker.Text.isEmpty())
            labels.push_back({{at.x(), at.y()}, metrics.horizontalAdvance(marker.Text) + 2, metrics.height()});
    }
    const std::vector<cellsim::PixelPoint> corners = cellsim::PlaceMarkerLabels(
        labels, {plot.left(), plot.top(), plot.right(), plot.bottom()}, MarkerRadius);
    // Labels exist only for markers with text, so this index advances separately. For texts "A",
    // "" and "B", corners 0 and 1 go to the first and third markers. Both loops must skip the same
    // markers.
    std::size_t next = 0;
    for (PlacedMarker& p : placed) {
        if (p.Marker->Text.isEmpty())
            continue;
        const cellsim::PixelPoint corner = corners[next];
        p.TextBox = QRect(corner.X, corner.Y, labels[next].Width, labels[next].Height);
        ++next;
    }
    return placed;
}

void CharacteristicChart::PaintMarkers(QPainter& painter, const ChartLayout& layout)
{
    const std::vector<PlacedMarker> placed = PlacedMarkers(layout);
    for (const PlacedMarker& p : placed) {
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(p.Marker->Colour);
        painter.drawEllipse(p.Centre, MarkerRadius, MarkerRadius);
    }
    // The texts after every dot, so that no later dot's outline covers one.
    painter.setBrush(Qt::NoBrush);
    painter.setFont(m_bottom.LabelsFont);
    for (const PlacedMarker& p : placed) {
        // A marker without text kept its default rectangle, which is null.
        if (p.TextBox.isNull())
            continue;
        painter.setPen(p.Marker->Colour.darker(130));
        painter.drawText(p.TextBox, Qt::AlignLeft | Qt::AlignVCenter, p.Marker->Text);
    }
}

void CharacteristicChart::PaintPointSets(QPainter& painter, const ChartLayout& layout)
{
    // The painter's own clip keeps a marker whose centre is on the plot's
    // edge inside it.
    painter.save();
    // The clip would also cut everything painted later, so it is undone by restore() at the end.
    painter.setClipRect(layout.PlotRect);
    for (const ChartPointSet& set : m_pointSets) {
        if (set.OnRightAxis && !m_rightVisible)
            continue;
        for (const QPoint& centre : PointSetPixels(set, layout))
            PaintPointMarker(painter, centre, set.Shape, set.Colour);
    }
    painter.restore();
}

// For a circle this changes the painter's pen and brush and does not put them back, so callers set
// their own before drawing anything else.
void CharacteristicChart::PaintPointMarker(QPainter& painter, const QPoint& centre, PointShape shape,
                                           const QColor& colour)
{
    if (shape == PointShape::FilledSquare) {
        // The circle's size: 2 × PointRadius + 1 pixels a side.
        painter.fillRect(QRect(centre - QPoint(PointRadius, PointRadius), QSize(2 * PointRadius + 1, 2 * PointRadius + 1)),
                         colour);
        return;
    }
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, PointRadius, PointRadius);
}

// Registers the series for legend placement without adding it to the chart. LegendRect ignores it
// while it is not among the chart's series, so it need not be unregistered when removed.
void CharacteristicChart::KeepLegendClearOf(FastLineSeries* series)
{
    m_legendClearOf.emplace_back(series);
    update();
}

// LegendRect sizes the box from this list and PaintLegend draws its rows from it, so the two
// agree. An entry without a marker shape is drawn with a line sample.
std::vector<CharacteristicChart::LegendEntry> CharacteristicChart::LegendEntries() const
{
    // The titled series, then the titled point sets.
    std::vector<LegendEntry> entries;
    if (!m_legendVisible)
        return entries;
    for (const auto& series : m_series)
        if (series && !series->Title().isEmpty())
            entries.push_back({series->Title(), series->SeriesColor(), series->LineStyle(), std::nullopt});
    for (const ChartPointSet& set : m_pointSets)
        if (!set.Title.isEmpty() && (!set.OnRightAxis || m_rightVisible))
            entries.push_back({set.Title, set.Colour, Qt::SolidLine, set.Shape});
    return entries;
}

// Returns a null rectangle when there is nothing to list. Otherwise it measures the box, gathers
// the pixels to avoid, and has the corner chosen from them, so the legend may change corners as
// data or ranges change.
QRect CharacteristicChart::LegendRect(const ChartLayout& layout) const
{
    const std::vector<LegendEntry> entries = LegendEntries();
    if (entries.empty())
        return {};
    const QFontMetrics metrics(m_bottom.LabelsFont);
    int widest = 0;
    for (const LegendEntry& entry : entries)
        widest = std::max(widest, metrics.horizontalAdvance(entry.Title));
    // For a widest title of 60 this is 4 + 18 + 4 + 60 + 4 = 90; three rows of 15 give a height of
    // 4 + 45 + 4 = 53.
    const int width = LegendPadding + LegendSampleLength + LegendPadding + widest + LegendPadding;
    const int height = LegendPadding + metrics.height() * static_cast<int>(entries.size()) + LegendPadding;
    // Clear of the measured points and of the series kept clear (the fitted
    // curve), each counted with a marker's radius around it.
    const QRect& plot = layout.PlotRect;
    const cellsim::PixelRect pixels{plot.left(), plot.top(), plot.right(), plot.bottom()};
    std::vector<cellsim::PixelPoint> points;
    for (const ChartPointSet& set : m_pointSets) {
        if (set.OnRightAxis && !m_rightVisible)
            continue;
        for (const QPoint& p : PointSetPixels(set, layout))
            points.push_back({p.x(), p.y()});
    }
    for (const auto& series : m_legendClearOf) {
        // Skips a series that has been destroyed or is no longer in this chart, since it is not
        // painted and has nothing to keep clear.
        if (!series || std::find(m_series.begin(), m_series.end(), series) == m_series.end())
            continue;
        const AxisRange& yRange = series->OnRightAxis() ? layout.RightRange : m_left.Range;
        const std::vector<cellsim::PixelPoint> line = cellsim::MarkerPixels(
            series->Points().XValues(), series->Points().YValues(), pixels, m_bottom.Range, yRange);
        points.insert(points.end(), line.begin(), line.end());
    }
    const cellsim::LegendCorner corner =
        cellsim::LegendCornerFor(points, pixels, width, height, LegendMargin, PointRadius);
    const cellsim::PixelRect box = cellsim::LegendBox(pixels, width, height, LegendMargin, corner);
    // QRect includes its last pixel, so the -1 makes its width Right - Left. PaintLegend's
    // one-pixel outline then falls on box.Right and box.Bottom.
    return QRect(QPoint(box.Left, box.Top), QPoint(box.Right - 1, box.Bottom - 1));
}

void CharacteristicChart::PaintLegend(QPainter& painter, const ChartLayout& layout)
{
    const std::vector<LegendEntry> entries = LegendEntries();
    const QRect box = LegendRect(layout);
    if (entries.empty() || box.isNull())
        return;
    const QFontMetrics metrics(m_bottom.LabelsFont);
    const int rowHeight = metrics.height();
    // Takes the sample and the paddings off again to recover the text width: a box 90 wide leaves
    // 90 - 30 = 60.
    const int widest = box.width() - (LegendPadding + LegendSampleLength + LegendPadding + LegendPadding);
    painter.setPen(QPen(GridColour, 1));
    painter.setBrush(Qt::white);
    painter.drawRect(box);
    painter.setBrush(Qt::NoBrush);
    painter.setFont(m_bottom.LabelsFont);
    int top = box.top() + LegendPadding;
    for (const LegendEntry& entry : entries) {
        const int middle = top + rowHeight / 2;
        if (entry.Marker) {
            PaintPointMarker(painter, QPoint(box.left() + LegendPadding + LegendSampleLength / 2, middle),
                             *entry.Marker, entry.Colour);
            // PaintPointMarker leaves the pen in the marker's colour after a circle, which is why
            // the text's pen is set again below for each row.
            painter.setBrush(Qt::NoBrush);
        } else {
            painter.setPen(QPen(entry.Colour, 2, entry.Style));
            painter.drawLine(box.left() + LegendPadding, middle, box.left() + LegendPadding + LegendSampleLength,
                             middle);
        }
        painter.setPen(Qt::black);
        painter.drawText(QRect(box.left() + 2 * LegendPadding + LegendSampleLength, top, widest + 1, rowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, entry.Title);
        top += rowHeight;
    }
}

// Decides where a drag may begin. The area grows to the left and downwards only, so the right axis
// and the title are outside it.
QRect CharacteristicChart::InteractionRect(const ChartLayout& layout) const
{
    // The plot rectangle with the axis lines and their ticks.
    return layout.PlotRect.adjusted(-(m_left.Width + m_left.TickLength), 0, 0,
                                    m_bottom.Width + m_bottom.TickLength);
}

// Copies the axis ranges in, applies the change and copies the result out, so ranges assigned
// directly to the axes since the last call are taken into account. It does not request a repaint;
// callers do.
template <typename Change> void CharacteristicChart::ChangeView(Change change)
{
    m_view.SetBottom(m_bottom.Range);
    m_view.SetLeft(m_left.Range);
    change(m_view);
    m_bottom.Range = m_view.Bottom();
    m_left.Range = m_view.Left();
}

void CharacteristicChart::UndoZoom()
{
    if (!m_view.IsZoomed())
        return;
    ChangeView([](cellsim::ChartView& view) { view.Undo(); });
    update();
}

void CharacteristicChart::contextMenuEvent(QContextMenuEvent* event)
{
    // A mouse's menu request is the right click, which the press and release
    // handlers tell from a right drag; the menu key comes here.
    event->accept();
    // With the focus, the menu opens at the plot's centre; without it, at the position the event
    // carries. Mouse requests are accepted but send no signal, or one right click would ask for
    // the menu twice.
    if (event->reason() != QContextMenuEvent::Mouse)
        emit ContextMenuRequested(hasFocus() ? mapToGlobal(Layout().PlotRect.center()) : event->globalPos());
}

void CharacteristicChart::keyPressEvent(QKeyEvent* event)
{
    // Shift+F10 asks for the menu as the menu key does (which arrives as a
    // context menu event); the menu opens at the plot's centre.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        event->accept();
        emit ContextMenuRequested(mapToGlobal(Layout().PlotRect.center()));
        return;
    }
    QWidget::keyPressEvent(event);
}

// The repaint is needed in both focus handlers because paintEvent draws the focus frame according
// to hasFocus().
void CharacteristicChart::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void CharacteristicChart::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void CharacteristicChart::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    // Noted before the checks below, so a right click on the title or an axis label, where no drag
    // can begin, still asks for the menu.
    if (event->button() == Qt::RightButton) {
        m_rightClickPending = true;
        m_rightPressAt = position;
    }
    // One drag at a time: pressing the second button neither replaces a running drag nor moves its
    // start.
    if (m_drag != Drag::None)
        return;
    if (!InteractionRect(Layout()).contains(position))
        return;
    if (event->button() == Qt::LeftButton)
        m_drag = Drag::Zoom;
    else if (event->button() == Qt::RightButton)
        m_drag = Drag::Pan;
    else
        return;
    m_dragStart = position;
    m_dragLast = position;
    event->accept();
}

void CharacteristicChart::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    // Moving a single pixel turns the press into something other than a click, and returning to
    // the starting point does not restore it.
    if (position != m_rightPressAt)
        m_rightClickPending = false;
    if (m_drag == Drag::Zoom) {
        m_dragLast = position;
        update();
    } else if (m_drag == Drag::Pan) {
        const QRect plot = Layout().PlotRect;
        // Leaving the plot ends the pan for good: coming back with the button still down does
        // nothing until the next press.
        if (!plot.contains(position)) {
            m_drag = Drag::None;
            return;
        }
        // The movement since the last event, not since the press, because each step is applied to
        // ranges already shifted. From x = 100 to 103 and then 105, the steps are 3 and 2.
        const QPoint moved = position - m_dragLast;
        m_dragLast = position;
        const cellsim::PixelRect rect{plot.left(), plot.top(), plot.right(), plot.bottom()};
        ChangeView([&](cellsim::ChartView& view) { view.Pan(moved.x(), moved.y(), rect); });
        update();
    }
}

// The drag is settled first and the click second, since one right press may have started a pan and
// still count as a click if the mouse stayed put.
void CharacteristicChart::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_drag == Drag::Zoom && event->button() == Qt::LeftButton) {
        m_dragLast = event->position().toPoint();
        FinishZoomDrag();
    } else if (m_drag == Drag::Pan && event->button() == Qt::RightButton) {
        m_drag = Drag::None;
    }
    if (event->button() == Qt::RightButton) {
        const QPoint position = event->position().toPoint();
        const bool click = m_rightClickPending && position == m_rightPressAt;
        // Cleared before the signal goes out, so a slot that runs an event loop, as an open menu
        // does, finds no click pending.
        m_rightClickPending = false;
        if (click)
            emit ContextMenuRequested(mapToGlobal(position));
    }
}

// Ends the drag before changing the view. update() only schedules a paint, so calling it first
// still shows the new ranges, and removes the dotted rectangle even if they stay the same.
void CharacteristicChart::FinishZoomDrag()
{
    m_drag = Drag::None;
    update();
    // Taken before the change, because the drag's pixels belong to the ranges that are still
    // shown; new ranges can alter the label widths and so move the plot.
    const QRect plot = Layout().PlotRect;
    const cellsim::PixelRect rect{plot.left(), plot.top(), plot.right(), plot.bottom()};
    ChangeView([&](cellsim::ChartView& view) {
        // The corners are passed as start and end, without sorting, so the view receives the
        // direction of the drag too.
        view.FinishZoomDrag({m_dragStart.x(), m_dragStart.y()}, {m_dragLast.x(), m_dragLast.y()}, rect);
    });
}
