#pragma once
// The characteristic chart: a title, a left and a bottom value axis with
// fixed ranges, a dotted grid, and line series clipped to the plot
// rectangle. Mouse: a left drag zooms (top-left to bottom-right) or undoes
// zooming and panning (any other direction); a right drag pans, and a right
// click (press and release on the same pixel) asks for the context menu.
//
// Off until the window switches them on: a right axis whose range follows
// the left one at a fixed scale (the power curves), markers with a text, and
// a legend naming the titled series.

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QPolygon>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

#include "chartaxis.h"
#include "chartview.h"
#include "fastlineseries.h"

// One axis's settings. The range is fixed: adding points never changes it;
// only zooming and panning do.
struct ChartAxis {
    AxisRange Range;
    double Increment = 0;    // label spacing; 0 chooses it automatically
    int MinorTickCount = 0;  // minor ticks between two labels
    int TickLength = 4;      // [px], pointing outwards
    int MinorTickLength = 2; // [px]
    int Width = 2;           // axis line [px]
    QString Title;
    int TitleSize = 0; // [px] reserved for the title, at least
    QFont LabelsFont;
    QFont TitleFont;
};

// A marked point with a short text beside it (a run's maximum power point).
struct ChartMarker {
    double X = 0;
    double Y = 0;
    bool OnRightAxis = false;
    QColor Colour;
    QString Text;
};

// Points drawn as markers, not joined (a measured curve): above the
// series, clipped to the plot like them, with a legend entry when titled.
// Open circles leave the curve under a point visible; filled squares set a
// second quantity of the same points (the measured power) apart from them.
enum class PointShape { OpenCircle, FilledSquare };
struct ChartPointSet {
    std::vector<double> X;
    std::vector<double> Y;
    bool OnRightAxis = false;
    QColor Colour;
    QString Title;
    PointShape Shape = PointShape::OpenCircle;
};

// Where the parts of the chart go at its current size and ranges.
struct ChartLayout {
    QRect TitleRect;
    QRect PlotRect; // the framed rectangle; the axis lines lie on its left and bottom edges
    double LeftStep = 0;
    double BottomStep = 0;
    std::vector<double> LeftLabels;   // values, ascending
    std::vector<double> BottomLabels; // values, ascending
    // The texts drawn for them, with as many decimals as the step needs.
    QStringList LeftLabelTexts;
    QStringList BottomLabelTexts;
    int LeftLabelsRight = 0;          // right end of the left axis's label texts
    int BottomLabelsTop = 0;          // top of the bottom axis's label texts
    // The right axis, when it is shown.
    AxisRange RightRange;
    double RightStep = 0;
    std::vector<double> RightLabels; // values, ascending
    QStringList RightLabelTexts;
    int RightLabelsLeft = 0;         // left end of the right axis's label texts
};

// The pixel polylines that draw a series's points (x, y) in index order on
// plot, with the given value ranges. A point on the same pixel as the point
// kept before it is skipped; segments are cut at the edges of plot, so every
// pixel drawn lies inside it. A non-finite value breaks the line.
std::vector<QPolygon> SeriesPolylines(const std::vector<double>& x, const std::vector<double>& y, const QRect& plot,
                                      const AxisRange& xRange, const AxisRange& yRange);

class QPainter;

class CharacteristicChart : public QWidget {
    Q_OBJECT

public:
    // A drag must exceed this in both directions to zoom or undo [px].
    static constexpr int MinimumZoomDrag = cellsim::MinimumZoomDrag;

    explicit CharacteristicChart(QWidget* parent = nullptr);

    void SetTitle(const QString& text, const QFont& font, const QColor& colour);
    QString TitleText() const { return m_titleText; }

    ChartAxis& LeftAxis() { return m_left; }
    const ChartAxis& LeftAxis() const { return m_left; }
    ChartAxis& BottomAxis() { return m_bottom; }
    const ChartAxis& BottomAxis() const { return m_bottom; }

    // The right axis: hidden at first. Its range is the left axis's range
    // times RightAxisScale, so zooming and panning move both together.
    ChartAxis& RightAxis() { return m_right; }
    const ChartAxis& RightAxis() const { return m_right; }
    void SetRightAxisVisible(bool visible);
    bool RightAxisVisible() const { return m_rightVisible; }
    void SetRightAxisScale(double rightPerLeft);
    double RightAxisScale() const { return m_rightPerLeft; }
    // The left range before any zoom or pan (the current one when there was none).
    AxisRange UnzoomedLeftRange() const;

    // A legend of the series that have a title; hidden at first. It takes
    // the corner of the plot that covers no point of the point sets and of
    // the series kept clear (cellsim::LegendCornerFor), bottom right first.
    void SetLegendVisible(bool visible);
    bool LegendVisible() const { return m_legendVisible; }
    void KeepLegendClearOf(FastLineSeries* series);
    // The legend's box at the layout; empty when no legend is drawn.
    QRect LegendRect(const ChartLayout& layout) const;

    void SetPointSets(std::vector<ChartPointSet> sets);
    const std::vector<ChartPointSet>& PointSets() const { return m_pointSets; }
    // The centres of set's circles at the given layout, in the points' order
    // (cellsim::MarkerPixels: only those inside the plot).
    std::vector<QPoint> PointSetPixels(const ChartPointSet& set, const ChartLayout& layout) const;
    static constexpr int PointRadius = 3; // [px] of a point set's circles

    void SetMarkers(std::vector<ChartMarker> markers);
    const std::vector<ChartMarker>& Markers() const { return m_markers; }

    // A marker drawn in the plot: its centre, and its text's box, placed by
    // cellsim::PlaceMarkerLabels (empty for a marker without text).
    struct PlacedMarker {
        const ChartMarker* Marker;
        QPoint Centre;
        QRect TextBox;
    };
    // The markers that lie in the plot at the given layout, in their order.
    std::vector<PlacedMarker> PlacedMarkers(const ChartLayout& layout) const;

    // The chart draws the series; it does not own them.
    void AddSeries(FastLineSeries* series);
    void RemoveSeries(FastLineSeries* series);
    int SeriesCount() const { return static_cast<int>(m_series.size()); }
    FastLineSeries* Series(int index) const;

    ChartLayout Layout() const;

    // Shows these ranges as a zoom does (「全体を表示」): UndoZoom returns
    // to the ranges before the first zoom, pan or show.
    void ShowRanges(const AxisRange& bottom, const AxisRange& left);
    // The bottom range before any zoom or pan.
    AxisRange UnzoomedBottomRange() const;

    // Back to the ranges before the first zoom or pan; nothing when there was none.
    void UndoZoom();
    bool IsZoomed() const { return m_view.IsZoomed(); }

    // A frame inside the chart's edge shows that it has the keyboard. An
    // image of the chart (copied or saved) leaves it out.
    void SetFocusFrameHidden(bool hidden) { m_focusFrameHidden = hidden; }
    static constexpr int FocusFrameWidth = 2; // [px]

signals:
    // A right click on the chart, or the menu key or Shift+F10 while it has
    // the keyboard; globalPosition is where the menu goes.
    void ContextMenuRequested(const QPoint& globalPosition);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Drag { None, Zoom, Pan };

    QRect InteractionRect(const ChartLayout& layout) const;
    // Runs change on the zoom state with the axes' present ranges, then takes its ranges back.
    template <typename Change> void ChangeView(Change change);
    void FinishZoomDrag();
    void PaintRightAxis(QPainter& painter, const ChartLayout& layout);
    void PaintMarkers(QPainter& painter, const ChartLayout& layout);
    void PaintPointSets(QPainter& painter, const ChartLayout& layout);
    static void PaintPointMarker(QPainter& painter, const QPoint& centre, PointShape shape, const QColor& colour);
    void PaintLegend(QPainter& painter, const ChartLayout& layout);
    struct LegendEntry {
        QString Title;
        QColor Colour;
        Qt::PenStyle Style;
        std::optional<PointShape> Marker; // a point set's, or none for a line
    };
    std::vector<LegendEntry> LegendEntries() const;

    QString m_titleText;
    QFont m_titleFont;
    QColor m_titleColour = Qt::blue;
    ChartAxis m_left;
    ChartAxis m_bottom;
    ChartAxis m_right;
    bool m_rightVisible = false;
    double m_rightPerLeft = 1;
    bool m_legendVisible = false;
    bool m_focusFrameHidden = false;
    std::vector<ChartMarker> m_markers;
    std::vector<ChartPointSet> m_pointSets;
    std::vector<QPointer<FastLineSeries>> m_series;
    std::vector<QPointer<FastLineSeries>> m_legendClearOf;

    // Zoom and pan, and the bottom and left ranges before the first of them.
    cellsim::ChartView m_view{{}, {}};
    Drag m_drag = Drag::None;
    QPoint m_dragStart;
    QPoint m_dragLast;
    // A right press that has not moved yet: released there, it is a click.
    bool m_rightClickPending = false;
    QPoint m_rightPressAt;
};
