/*
 * Reads and fits a list of files on background threads and shows one table row per curve, with box
 * plots of the figures. The run puts each file's result into m_handed and posts TakeResults, which
 * moves the curves into m_curves on the window's thread, adds their rows and then lets the run go
 * on. Table items carry an index into m_curves, so sorting keeps the link between row and curve. A
 * cancel sets m_stop, which the work polls; RunEnded, posted last, joins the thread, draws the
 * final plots and reports a failure.
 */
#include "batchwindow.h"

#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>

#include "applanguage.h"
#include "chartaxis.h"
#include "decimalseparator.h"
#include "errorreport.h"
#include "errors.h"
#include "messages.h"
#include "orderedrun.h"
#include "unit1.h"

namespace {

// A cell that sorts as the batch's table sorts its column: numbers by value
// before texts, whatever the cell shows; the empty cells of rows without a
// value stay last in either order.
class BatchItem : public QTableWidgetItem {
public:
    BatchItem(const QString& shown, std::string cell) : QTableWidgetItem(shown), m_cell(std::move(cell)) {}
    bool operator<(const QTableWidgetItem& other) const override
    {
        // An item of another class has no raw cell to compare, so Qt's own comparison decides.
        const auto* item = dynamic_cast<const BatchItem*>(&other);
        if (!item)
            return QTableWidgetItem::operator<(other);
        // Exactly one of the two is empty here. Qt sorts downwards by asking the same question
        // with the operands swapped, so the empty cell must count as the greater one in ascending
        // order and as the lesser one in descending order to end up last both times.
        if (m_cell.empty() != item->m_cell.empty()) {
            const QTableWidget* table = tableWidget();
            const bool descending =
                table && table->horizontalHeader()->sortIndicatorOrder() == Qt::DescendingOrder;
            return descending ? m_cell.empty() : item->m_cell.empty();
        }
        return cellsim::BatchCellLess(m_cell, item->m_cell);
    }

private:
    // The cell as the batch wrote it, not as shown: a status shown in Japanese still sorts by "ok"
    // or "error".
    std::string m_cell;
};

// The item's role that holds the curve's index in the window's list.
constexpr int CurveIndexRole = Qt::UserRole + 1;

// Indexed by the plot's position in m_plots, so the order here must be the order in which
// BatchBoxPlots returns its quantities.
const cellsim::Message* const PlotTitles[] = {&cellsim::BoxPlotVoc, &cellsim::BoxPlotJsc,
                                              &cellsim::BoxPlotFillFactor, &cellsim::BoxPlotEfficiency};

// Gives the number of columns when none is called "status"; AddRow then translates no cell, and
// ApplyLanguage finds no item at that column.
std::size_t StatusColumn()
{
    const std::vector<std::string> columns = cellsim::BatchColumns();
    return static_cast<std::size_t>(std::find(columns.begin(), columns.end(), "status") - columns.begin());
}

} // namespace

// ---- Box plots

// Light boxes, the points a saturated blue over them, the median a dark red.
const QColor BoxPlotView::BoxColour(0xd4, 0xe2, 0xf0);
const QColor BoxPlotView::PointColour(0x1f, 0x4e, 0xb4);
namespace {
const QColor MedianColour(0xa0, 0x20, 0x20);
const QColor LineColour(0x30, 0x30, 0x30);
// Pixels kept free around each panel: on the left for the value labels, above for the title, below
// for the group names, and a gap on the right before the next panel.
constexpr int PanelLeft = 52, PanelTop = 22, PanelBottom = 24, PanelGap = 10;
constexpr double PointRadius = 3;
} // namespace

BoxPlotView::BoxPlotView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BoxPlots"));
    setMinimumSize(560, 200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Qt then fills the widget with the palette's Window colour, set to white below, before
    // paintEvent runs; paintEvent itself paints no background.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
}

void BoxPlotView::SetPlots(std::vector<cellsim::BoxPlot> plots)
{
    m_plots = std::move(plots);
    update();
}

void BoxPlotView::SetAllGroupName(const QString& name)
{
    m_allGroup = name;
    update();
}

// Each plot gets a quarter of the widget's width, less the margins. At the minimum size of 560 ×
// 200 a quarter is 140 pixels, so a panel is 140 - 52 - 10 = 78 wide and 200 - 22 - 24 = 154 high,
// and plot 1 starts at 140 + 52 = 192.
QRectF BoxPlotView::PanelArea(std::size_t plot) const
{
    const double width = static_cast<double>(this->width()) / 4;
    return QRectF(width * static_cast<double>(plot) + PanelLeft, PanelTop, width - PanelLeft - PanelGap,
                  height() - PanelTop - PanelBottom);
}

std::pair<double, double> BoxPlotView::ValueRange(std::size_t plot) const
{
    // Starting from an inverted range lets the first group set both ends. If no group has both
    // extremes, low stays above high and the test below gives the range 0 to 1, so the axis still
    // has a span.
    double low = HUGE_VAL, high = -HUGE_VAL;
    for (const cellsim::BoxPlot::Group& group : m_plots[plot].Groups)
        if (group.Summary.Minimum && group.Summary.Maximum) {
            low = std::min(low, *group.Summary.Minimum);
            high = std::max(high, *group.Summary.Maximum);
        }
    if (!(low <= high))
        return {0, 1};
    // A margin above and below; a range of one value is put in the middle.
    const double margin = high > low ? (high - low) * 0.08 : std::max(std::abs(high) * 0.05, 1e-9);
    // Extremes of 10 and 20 give a margin of 0.8 and the range 9.2 to 20.8. A single value of 20
    // gives 19 to 21; a single 0 gets the floor of 1e-9, which keeps the range from being empty
    // and MapToPixel from a span of zero.
    return {low - margin, high + margin};
}

double BoxPlotView::YOf(std::size_t plot, double value) const
{
    const auto [low, high] = ValueRange(plot);
    const QRectF area = PanelArea(plot);
    // The low end goes to the panel's bottom and the high end to its top, since widget coordinates
    // grow downwards.
    return ::MapToPixel(value, low, high, area.bottom(), area.top());
}

double BoxPlotView::XOf(std::size_t plot, std::size_t group) const
{
    const QRectF area = PanelArea(plot);
    // The panel is cut into equal slots, one per group, and the result is the middle of the slot:
    // in a panel 78 wide with two groups the step is 39 and the centres lie 19.5 and 58.5 from the
    // left edge. Taking at least one group avoids a division by zero.
    const double step = area.width() / static_cast<double>(std::max<std::size_t>(m_plots[plot].Groups.size(), 1));
    return area.left() + step * (static_cast<double>(group) + 0.5);
}

QRectF BoxPlotView::BoxRectangle(std::size_t plot, std::size_t group) const
{
    const cellsim::batch::FiveNumbers& s = m_plots[plot].Groups[group].Summary;
    // A group without quartiles has no box; callers get a null rectangle.
    if (!s.LowerQuartile || !s.UpperQuartile)
        return {};
    const QRectF area = PanelArea(plot);
    const double step = area.width() / static_cast<double>(std::max<std::size_t>(m_plots[plot].Groups.size(), 1));
    // The box takes 60 % of its slot but at most 36 pixels: a step of 39 gives a half width of
    // 11.7, and from a step of 60 on it stays at 18.
    const double half = std::min(18.0, step * 0.3);
    const double top = YOf(plot, *s.UpperQuartile), bottom = YOf(plot, *s.LowerQuartile);
    return QRectF(XOf(plot, group) - half, top, 2 * half, bottom - top);
}

QPointF BoxPlotView::PointCentre(std::size_t plot, std::size_t group, std::size_t point) const
{
    // The points of a group spread a little sideways, so that equal values
    // stay apart.
    const double offset = (static_cast<double>(point % 5) - 2) * 2.5;
    // The offsets run through -5, -2.5, 0, 2.5 and 5 pixels and then repeat, so point 5 stands in
    // the same column as point 0. Only the sideways position is shifted; the height remains the
    // exact value.
    return {XOf(plot, group) + offset, YOf(plot, m_plots[plot].Groups[group].Points[point].second)};
}

void BoxPlotView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont small = font();
    small.setPixelSize(11);
    painter.setFont(small);
    const QFontMetrics metrics(small);
    // The bound of four keeps p inside PlotTitles and inside the four quarters that PanelArea lays
    // out.
    for (std::size_t p = 0; p < m_plots.size() && p < 4; ++p) {
        const QRectF area = PanelArea(p);
        // Set anew for each panel, because drawing the points of the panel before leaves no pen
        // and the point colour as brush; the frame would otherwise be filled and have no outline.
        painter.setPen(LineColour);
        painter.setBrush(Qt::NoBrush);
        painter.drawText(QRectF(area.left(), 2, area.width(), PanelTop - 4), Qt::AlignCenter, Text(*PlotTitles[p]));
        painter.drawRect(area);
        const auto& groups = m_plots[p].Groups;
        // The axis labels as the chart chooses and writes its own.
        if (!groups.empty()) {
            const auto [low, high] = ValueRange(p);
            const double labelStep = ::ChooseLabelStep(high - low, 0, area.height(), 2.0 * metrics.height());
            for (const double value : ::AxisLabelValues(low, high, labelStep)) {
                const double y = YOf(p, value);
                painter.drawLine(QPointF(area.left() - 4, y), QPointF(area.left(), y));
                painter.drawText(QRectF(area.left() - PanelLeft, y - 8, PanelLeft - 6, 16),
                                 Qt::AlignRight | Qt::AlignVCenter,
                                 QString::fromStdString(::AxisLabelText(value, labelStep, DecimalSeparator())));
            }
        }
        const double step = area.width() / static_cast<double>(std::max<std::size_t>(groups.size(), 1));
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const auto& group = groups[g];
            const double x = XOf(p, g);
            // An empty name stands for the group without a name of its own, which goes by the text
            // given to SetAllGroupName.
            const QString name = group.Name.empty() ? m_allGroup : QString::fromStdString(group.Name);
            painter.setPen(LineColour);
            painter.drawText(QRectF(x - step / 2, area.bottom() + 2, step, PanelBottom - 4), Qt::AlignCenter,
                             metrics.elidedText(name, Qt::ElideRight, static_cast<int>(step)));
            const auto& s = group.Summary;
            // A group that lacks any of the five numbers keeps its name below the axis but gets no
            // box, whiskers or points. The optionals are read without a check after this line.
            if (!s.Minimum || !s.Maximum || !s.LowerQuartile || !s.UpperQuartile || !s.Median)
                continue;
            const QRectF box = BoxRectangle(p, g);
            // Whiskers from the box to the extremes, with caps.
            const double cap = box.width() / 4;
            for (const double end : {*s.Minimum, *s.Maximum}) {
                const double y = YOf(p, end);
                // The lower whisker stops at the box's bottom edge and the upper one at its top
                // edge, so no line runs through the box.
                painter.drawLine(QPointF(x, y), QPointF(x, end == *s.Minimum ? box.bottom() : box.top()));
                painter.drawLine(QPointF(x - cap, y), QPointF(x + cap, y));
            }
            painter.setBrush(BoxColour);
            painter.drawRect(box);
            painter.setPen(QPen(MedianColour, 2));
            const double median = YOf(p, *s.Median);
            painter.drawLine(QPointF(box.left(), median), QPointF(box.right(), median));
            // The points come last, so that they lie over the box and the median; without a pen
            // they are plain discs.
            painter.setPen(Qt::NoPen);
            painter.setBrush(PointColour);
            for (std::size_t k = 0; k < group.Points.size(); ++k)
                painter.drawEllipse(PointCentre(p, g, k), PointRadius, PointRadius);
        }
    }
}

// ---- The window

BatchWindow::BatchWindow(QWidget* parent, QStringList paths, QStringList files, cellsim::CurveFitOptions options,
                         unsigned jobs)
    : QDialog(parent), m_options(std::move(options)), m_jobs(std::max(jobs, 1u))
{
    // Converted once here, so that the run's threads read only plain strings. The path becomes the
    // bytes the file system uses, while the name for the table becomes UTF-8; entry i of both
    // lists belongs to the same file.
    for (const QString& path : paths)
        m_paths.push_back(QFile::encodeName(path).toStdString());
    for (const QString& file : files)
        m_files.push_back(file.toStdString());
    setObjectName(QStringLiteral("BatchTable"));
    setModal(false);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);

    auto* progress = new QHBoxLayout;
    ProgressLabel = new QLabel(this);
    ProgressLabel->setObjectName(QStringLiteral("BatchProgress"));
    CancelButton = new QPushButton(this);
    CancelButton->setObjectName(QStringLiteral("BatchCancelButton"));
    // A QDialog gives the Enter key to an auto-default button; with this off on all three buttons,
    // Enter in the group field presses none of them.
    CancelButton->setAutoDefault(false);
    progress->addWidget(ProgressLabel, 1);
    progress->addWidget(CancelButton);
    layout->addLayout(progress);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setChildrenCollapsible(false);
    Table = new QTableWidget(0, static_cast<int>(cellsim::BatchColumns().size()), split);
    Table->setObjectName(QStringLiteral("BatchRows"));
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setTabKeyNavigation(false);
    Table->verticalHeader()->setVisible(false);
    // Section -1 means no sort column: until a header is clicked, the rows keep the order in which
    // they were added, although sorting is switched on.
    Table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    Table->setSortingEnabled(true);
    QStringList headers;
    for (const std::string& column : cellsim::BatchColumns())
        headers << QString::fromStdString(column);
    Table->setHorizontalHeaderLabels(headers);
    connect(Table, &QTableWidget::itemSelectionChanged, this, &BatchWindow::RowChosen);

    auto* plotPart = new QWidget(split);
    auto* plotLayout = new QVBoxLayout(plotPart);
    plotLayout->setContentsMargins(0, 0, 0, 0);
    auto* groupLine = new QHBoxLayout;
    GroupCaption = new QLabel(plotPart);
    GroupField = new QLineEdit(plotPart);
    GroupField->setObjectName(QStringLiteral("BatchGroup"));
    GroupCaption->setBuddy(GroupField);
    GroupError = new QLabel(plotPart);
    GroupError->setObjectName(QStringLiteral("BatchGroupError"));
    QPalette errorColours = GroupError->palette();
    errorColours.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x00));
    GroupError->setPalette(errorColours);
    GroupError->hide();
    groupLine->addWidget(GroupCaption);
    groupLine->addWidget(GroupField, 1);
    groupLine->addWidget(GroupError);
    PlotsCaption = new QLabel(plotPart);
    plotLayout->addWidget(PlotsCaption);
    plotLayout->addLayout(groupLine);
    Plots = new BoxPlotView(plotPart);
    plotLayout->addWidget(Plots, 1);
    // Typing redraws the plots at once; only new rows go through the timer.
    connect(GroupField, &QLineEdit::textChanged, this, &BatchWindow::UpdatePlots);
    split->addWidget(Table);
    split->addWidget(plotPart);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    auto* buttons = new QHBoxLayout;
    SaveButton = new QPushButton(this);
    SaveButton->setObjectName(QStringLiteral("SaveTableButton"));
    SaveButton->setAutoDefault(false);
    CloseButton = new QPushButton(this);
    CloseButton->setObjectName(QStringLiteral("CloseBatchButton"));
    CloseButton->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(SaveButton);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);
    connect(CancelButton, &QPushButton::clicked, this, &BatchWindow::Cancel);
    connect(SaveButton, &QPushButton::clicked, this, &BatchWindow::SaveTableChosen);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);

    // Tab: the table, the group field, then the buttons; the plot is read
    // from the table, which holds the same numbers.
    setTabOrder(Table, GroupField);
    setTabOrder(GroupField, CancelButton);
    setTabOrder(CancelButton, SaveButton);
    setTabOrder(SaveButton, CloseButton);
    Plots->setFocusPolicy(Qt::NoFocus);
    resize(960, 620);
    // Needs every widget above to exist, since it sets their texts; the captions have none before
    // this call.
    ApplyLanguage();
    UpdatePlots();

    m_plotTimer = new QTimer(this);
    m_plotTimer->setSingleShot(true);
    m_plotTimer->setInterval(200);
    connect(m_plotTimer, &QTimer::timeout, this, &BatchWindow::UpdatePlots);
    m_started = std::chrono::steady_clock::now();
    UpdateProgress();
    // Started last, because the thread reads the lists, the options and m_jobs and posts calls
    // that use the table and the plot timer. From here on those lists and options must not change,
    // as the workers read them without a lock.
    m_thread = std::thread([this] {
        try {
            cellsim::batch::RunInOrder<FileResult>(
                m_paths.size(), m_jobs, [this](std::size_t i) { return FitFile(i); },
                [this](std::size_t, FileResult&& result) {
                    std::unique_lock lock(m_mutex);
                    m_handed.push_back(std::move(result));
                    const std::size_t handed = ++m_handedCount;
                    // Widgets may be touched only on their own thread, so the call is queued
                    // there. One call is posted per file, but a single TakeResults empties the
                    // whole queue, and a later one may find nothing.
                    QMetaObject::invokeMethod(this, &BatchWindow::TakeResults, Qt::QueuedConnection);
                    // Holds the run back while m_jobs files are handed over and not yet shown.
                    // With two jobs, the first file gives 1 - 0 < 2 and the run goes on; the
                    // second gives 2 - 0 and waits until TakeResults has raised m_takenCount. With
                    // no jobs the test could not be met by a count, which is why the constructor
                    // raises m_jobs to at least 1.
                    m_taken.wait(lock, [&] { return handed - m_takenCount < m_jobs || m_stop.load(); });
                });
        } catch (const cellsim::ERunCancelled&) {
            // Cancelled: the rows done stay.
        } catch (...) {
            // A file's work turns its errors into rows; what else ends the
            // run (memory, say) is told when it has ended.
            m_failure = std::current_exception();
        }
        // Posted after a full run, a cancel and a failure alike. Queued calls to one object arrive
        // in order, so the TakeResults calls posted before it come first.
        QMetaObject::invokeMethod(this, &BatchWindow::RunEnded, Qt::QueuedConnection);
    });
}

// The thread uses the members, so it must have ended before they are destroyed; destroying a
// std::thread that is still joinable would also end the program.
BatchWindow::~BatchWindow() { Stop(); }

void BatchWindow::Stop()
{
    m_stop.store(true);
    m_taken.notify_all();
    // RunEnded may have joined the thread already, and joining it a second time would throw.
    if (m_thread.joinable())
        m_thread.join();
}

void BatchWindow::Cancel()
{
    // After the run's end this does nothing, so Cancelled() stays false for a batch that ran to
    // its end and was closed later.
    if (!m_running)
        return;
    m_cancelled = true;
    // Does not join, which would freeze the window while a fit finishes. m_running stays true
    // until RunEnded arrives.
    m_stop.store(true);
    m_taken.notify_all();
    CancelButton->setEnabled(false);
}

void BatchWindow::reject()
{
    Cancel();
    QDialog::reject();
}

void BatchWindow::closeEvent(QCloseEvent* event)
{
    // QDialog's own handler calls reject for a visible dialog, so Cancel can run twice here; the
    // second call sets the same flags again.
    Cancel();
    QDialog::closeEvent(event);
}

// Runs on the worker threads, several files at a time: it uses only the lists and options fixed in
// the constructor, the atomic m_stop and its own locals. A file that can't be read becomes an
// error row and the run goes on; ERunCancelled leaves the function and ends the run.
BatchWindow::FileResult BatchWindow::FitFile(std::size_t index)
{
    if (m_stop.load())
        throw cellsim::ERunCancelled();
    const std::string& file = m_files[index];
    const cellsim::Language language = m_options.MessageLanguage;
    FileResult out;
    // Read as ivfit reads a file: the same messages, the same limit.
    auto bytes = std::make_shared<std::string>();
    try {
        *bytes = cellsim::ReadFileBytes(m_paths[index], file, language);
    } catch (const cellsim::Exception& e) {
        out.Curves.push_back({cellsim::FileErrorRow(file, cellsim::ErrorText(e, language)), {}, {}, {}, {}});
        return out;
    }
    std::vector<Curve> seen;
    const std::vector<cellsim::batch::CurveRow> rows = cellsim::BatchRowsOfFile(
        file, *bytes, m_options,
        [this] {
            if (m_stop.load())
                throw cellsim::ERunCancelled();
        },
        [&](const cellsim::BatchCurve& curve) {
            // All curves of a file share one buffer, so a file with many blocks is held in memory
            // once. It lives as long as one of its curves does.
            Curve kept{curve.Row, {}, {}, bytes, m_options.Reading};
            // Without both a curve and a fit, the row is kept with no data to show and with the
            // general reading options.
            if (curve.Curve && curve.Fit) {
                kept.Measured = *curve.Curve;
                kept.Outcome = curve.Fit->Outcome;
                // Narrows the options to this curve: its own block, and the area its fit was made
                // with.
                kept.Reading.Block = static_cast<int>(curve.Row.Block);
                kept.Reading.Area = curve.Inputs->Options.Area;
            }
            seen.push_back(std::move(kept));
        });
    // each saw the rows before their hysteresis was set: the rows returned have it.
    for (std::size_t k = 0; k < rows.size(); ++k) {
        // Pairs by position, so the callback must have seen the curves in the order of the
        // returned rows. A row beyond those it saw is kept too, with the bytes but no curve.
        if (k < seen.size())
            seen[k].Row = rows[k];
        else
            seen.push_back({rows[k], {}, {}, bytes, m_options.Reading});
    }
    out.Curves = std::move(seen);
    return out;
}

void BatchWindow::TakeResults()
{
    std::deque<FileResult> results;
    {
        std::lock_guard lock(m_mutex);
        // Only the swap needs the lock; filling the table below takes longer and would otherwise
        // keep the run from handing over its next result.
        results.swap(m_handed);
    }
    std::size_t added = 0;
    // Sorted once for all the rows, not for each.
    Table->setSortingEnabled(false);
    for (FileResult& result : results) {
        // Counts files, while m_failed counts curves: a file with three curves of which one failed
        // adds one to each.
        ++m_filesDone;
        for (Curve& curve : result.Curves) {
            if (!curve.Row.Error.empty())
                ++m_failed;
            // The curve goes in first, since AddRow reads it by its index. m_curves only grows and
            // is not reordered, so the index stored in the items stays valid.
            m_curves.push_back(std::move(curve));
            AddRow(m_curves.size() - 1);
            ++added;
        }
    }
    Table->setSortingEnabled(true);
    UpdateProgress();
    // A running timer is not restarted, or steady results would put the redraw off again and
    // again. Results at 0, 50 and 150 ms give one redraw, at 200 ms.
    if (!m_plotTimer->isActive())
        m_plotTimer->start();
    if (added)
        emit RowsAdded(added);
    // Only now the run goes on: a Cancel given on seeing these rows stops
    // the next file.
    {
        std::lock_guard lock(m_mutex);
        // Counts files, as m_handedCount does. The curves were moved out of the results, but the
        // results are still in the deque, so its size is right.
        m_takenCount += results.size();
    }
    m_taken.notify_all();
}

// Call with sorting switched off: otherwise the table may move the row as soon as its sort column
// is filled, and the cells after it would land in another row.
void BatchWindow::AddRow(std::size_t index)
{
    const std::vector<std::string> cells = cellsim::BatchCells(m_curves[index].Row);
    const std::size_t status = StatusColumn();
    const int row = Table->rowCount();
    Table->insertRow(row);
    for (std::size_t c = 0; c < cells.size(); ++c) {
        QString shown = QString::fromStdString(cells[c]);
        if (c == status)
            shown = Text(cells[c] == "ok" ? cellsim::BatchStatusOk : cellsim::BatchStatusError);
        auto* item = new BatchItem(shown, cells[c]);
        // Every cell of the row carries the index, so any of them leads to the curve.
        item->setData(CurveIndexRole, QVariant::fromValue<qulonglong>(index));
        if (!m_curves[index].Row.Error.empty())
            item->setForeground(QColor(0xb0, 0x00, 0x00));
        Table->setItem(row, static_cast<int>(c), item);
    }
}

void BatchWindow::RunEnded()
{
    // After the join the thread writes nothing more, so m_failure can be read below without a
    // lock.
    if (m_thread.joinable())
        m_thread.join();
    TakeResults();
    // Cleared before UpdateProgress, which then shows the final counts in place of rate and time
    // left.
    m_running = false;
    CancelButton->setEnabled(false);
    UpdateProgress();
    // TakeResults may just have started the timer; the plots are drawn right here, so its redraw
    // would only repeat them.
    m_plotTimer->stop();
    UpdatePlots();
    Table->resizeColumnsToContents();
    emit Finished();
    // Told last, when the table, the plots and the button already show the end of the run.
    if (m_failure) {
        try {
            std::rethrow_exception(m_failure);
        } catch (const std::exception& error) {
            ReportError(error);
        } catch (...) {
            ReportUnknownError();
        }
    }
}

void BatchWindow::UpdateProgress()
{
    const cellsim::Language language = AppLanguage();
    if (m_running) {
        // With 10 of 40 files done in 5 s the rate is 2 files per second and 30 / 2 = 15 s are
        // left. Before the first file is done both are given as 0, which also avoids dividing by
        // zero.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
        const double done = static_cast<double>(m_filesDone);
        const double rate = seconds > 0 ? done / seconds : 0;
        const double left = rate > 0 ? (static_cast<double>(m_paths.size()) - done) / rate : 0;
        ProgressLabel->setText(QString::fromStdString(
            cellsim::BatchProgressLine(m_filesDone, m_paths.size(), rate, left, language)));
    } else {
        ProgressLabel->setText(QString::fromStdString(cellsim::BatchCountText(m_curves.size(), m_failed, language)));
    }
    ProgressLabel->setAccessibleName(ProgressLabel->text());
}

void BatchWindow::UpdatePlots()
{
    const std::string pattern = GroupField->text().toStdString();
    // Optional, because the pattern is built inside the try block, where a malformed one throws,
    // and is used after it.
    std::optional<cellsim::batch::GroupPattern> groups;
    try {
        groups.emplace(pattern);
    } catch (const std::regex_error&) {
        // The plots stay as they were until the pattern is one again.
        GroupError->show();
        GroupField->setAccessibleDescription(GroupError->text());
        return;
    }
    GroupError->hide();
    GroupField->setAccessibleDescription(QString());
    // Rebuilt from all the curves each time, so a changed pattern regroups the rows already there.
    std::vector<cellsim::batch::CurveRow> rows;
    rows.reserve(m_curves.size());
    for (const Curve& curve : m_curves)
        rows.push_back(curve.Row);
    // One group of an empty pattern; a file the pattern does not match
    // goes by a dash.
    Plots->SetAllGroupName(pattern.empty() ? Text(cellsim::BatchAllGroup) : QStringLiteral("–"));
    std::vector<cellsim::BoxPlot> plots = cellsim::BatchBoxPlots(rows, *groups);
    // What the plots show, in words, for a screen reader.
    Plots->setAccessibleDescription(QString::fromStdString(
        cellsim::BoxPlotsDescription(plots, !pattern.empty(), DecimalSeparator(), AppLanguage())));
    // Moved only now: the description above still reads the plots.
    Plots->SetPlots(std::move(plots));
}

void BatchWindow::RowChosen()
{
    const QList<QTableWidgetItem*> items = Table->selectedItems();
    // The signal also comes when a selection is cleared; the chart then keeps what it shows.
    if (items.isEmpty())
        return;
    // The row number would not do, since sorting moves the rows; the item's stored index stays
    // with its curve.
    emit CurveChosen(static_cast<std::size_t>(items.first()->data(CurveIndexRole).toULongLong()));
}

std::string BatchWindow::TableCsv() const
{
    std::string text = cellsim::BatchCsvHeader();
    for (const Curve& curve : m_curves)
        text += cellsim::BatchCsvRow(curve.Row);
    return text;
}

void BatchWindow::SaveTableChosen()
{
    // The save dialog and the writing belong to the main form; under another parent the button
    // does nothing.
    auto* form = qobject_cast<TForm1*>(parentWidget());
    if (!form)
        return;
    const TForm1::SaveChoice choice = form->ChooseSaveFile(this, Text(cellsim::SaveTableTitle), {Text(cellsim::CsvFilter)});
    // An empty name means that no file was chosen. The CSV is put together only now, so it holds
    // the rows done at this moment, also in a run still going on.
    if (!choice.FileName.isEmpty())
        // A spreadsheet takes the byte-order mark as the sign of UTF-8.
        form->WriteTextFile(choice.FileName, "\xEF\xBB\xBF" + TableCsv());
}

void BatchWindow::ApplyLanguage()
{
    setWindowTitle(Text(cellsim::BatchTableTitle));
    setAccessibleName(windowTitle());
    Table->setAccessibleName(Text(cellsim::BatchRowsCaption));
    GroupCaption->setText(Text(cellsim::BatchGroupCaption));
    GroupField->setAccessibleName(Text(cellsim::BatchGroupCaption));
    GroupError->setText(Text(cellsim::BatchGroupError));
    PlotsCaption->setText(Text(cellsim::BoxPlotsCaption));
    Plots->setAccessibleName(Text(cellsim::BoxPlotsCaption));
    CancelButton->setText(Text(cellsim::ProgressCancel));
    SaveButton->setText(Text(cellsim::SaveTableCaption));
    CloseButton->setText(Text(cellsim::BatchCloseCaption));
    // The status cells in the language; the CSV keeps "ok" and "error".
    const int status = static_cast<int>(StatusColumn());
    // The rows may be sorted, so each status is looked up through the item's index and not by the
    // row number.
    for (int row = 0; row < Table->rowCount(); ++row)
        if (QTableWidgetItem* item = Table->item(row, status)) {
            const std::size_t index = static_cast<std::size_t>(item->data(CurveIndexRole).toULongLong());
            item->setText(Text(m_curves[index].Row.Error.empty() ? cellsim::BatchStatusOk : cellsim::BatchStatusError));
        }
    UpdateProgress();
    // The name of the single group and the plots' description for screen readers depend on the
    // language, so they are made again.
    UpdatePlots();
}
