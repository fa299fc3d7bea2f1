/*
 * Builds the dialogs around a curve fit: one confirms how a file was read, one sets what the fit
 * may vary, and one shows the outcome. The first two fill their fields in the constructor, and the
 * caller reads the choices back through const getters. The result window is built once without
 * texts; ApplyLanguage writes its captions and each Show replaces its figures and plot. Several
 * combo boxes carry meaning by item position, so the order of their items and the code that reads
 * the index must change together.
 */
#include "fitwindows.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "characteristicchart.h"
#include "decimalseparator.h"
#include "fastlineseries.h"
#include "measuredview.h"

namespace {

using cellsim::fit::SignConvention;

// The reader's own lists: every unit it takes.
QComboBox* UnitBox(QWidget* parent, const std::vector<std::string>& units, const std::string& unit)
{
    auto* box = new QComboBox(parent);
    for (const std::string& u : units)
        box->addItem(QString::fromStdString(u));
    // The spelling with the micro sign becomes "uA", so both spellings lead to the same entry.
    const QString current = QString::fromStdString(unit == "µA" ? std::string("uA") : unit);
    // A box that is not editable ignores setCurrentText() for a text outside its list. Without the
    // added entry it would stay on its first unit, and Options() would return that one.
    if (box->findText(current) < 0)
        box->addItem(current);
    box->setCurrentText(current);
    return box;
}

// Creates the buttons as children of the dialog and hands the OK button back through the
// reference. The returned layout has no parent yet, so the caller must add it to its own layout.
QHBoxLayout* OkCancel(QDialog* dialog, QPushButton*& ok, const char* okName)
{
    ok = new QPushButton(::Text(cellsim::measured::OkCaption), dialog);
    ok->setObjectName(QString::fromLatin1(okName));
    ok->setDefault(true);
    auto* cancel = new QPushButton(::Text(cellsim::measured::CancelCaption), dialog);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    return buttons;
}

} // namespace

// Keeps its own copy of the reading, so Options() does not depend on the curve still existing
// after construction.
ReadingDialog::ReadingDialog(QWidget* parent, const cellsim::fit::MeasuredCurve& curve, const QString& firstLines)
    : QDialog(parent), m_reading(curve.Reading)
{
    setObjectName(QStringLiteral("ReadingDialog"));
    setWindowTitle(::Text(cellsim::measured::ReadingTitle));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(::Text(cellsim::measured::ReadingIntro), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    layout->addWidget(new QLabel(::Text(cellsim::measured::FirstRowsCaption), this));
    auto* preview = new QPlainTextEdit(firstLines, this);
    preview->setObjectName(QStringLiteral("FirstLines"));
    preview->setReadOnly(true);
    preview->setTabChangesFocus(true);
    // Without wrapping, and in a fixed-width font, each file row stays on one line and its columns
    // can be counted by eye.
    preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    preview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    preview->setAccessibleName(::Text(cellsim::measured::FirstRowsCaption));
    preview->setMinimumSize(420, 130);
    layout->addWidget(preview);

    auto* form = new QFormLayout;
    const auto column = [this](int value) {
        auto* box = new QSpinBox(this);
        // The range is set before the value because a new spin box stops at 99: column 150 set
        // first would be cut to 99. Columns count from 1.
        box->setRange(1, 1000);
        box->setValue(value);
        return box;
    };
    VoltageColumn = column(m_reading.VoltageColumn);
    CurrentColumn = column(m_reading.CurrentColumn);
    VoltageUnit = UnitBox(this, cellsim::fit::KnownVoltageUnits(), m_reading.VoltageUnit);
    CurrentUnit = UnitBox(this, cellsim::fit::KnownCurrentUnits(), m_reading.CurrentUnit);
    // The file's blocks, when it has more than one, to pick the one to read.
    if (m_reading.BlockCount > 1) {
        // With a single block this pointer stays null, which Options() has to check.
        Block = new QComboBox(this);
        for (std::size_t k = 0; k < m_reading.Blocks.size(); ++k) {
            const cellsim::fit::DataBlock& b = m_reading.Blocks[k];
            // A direction other than "up" or "down" is shown as constant voltage.
            const cellsim::Message& direction = b.Direction == "up"     ? cellsim::measured::RisingVoltage
                                                : b.Direction == "down" ? cellsim::measured::FallingVoltage
                                                                        : cellsim::measured::ConstantVoltage;
            // Each arg() fills the lowest-numbered marker still left, so the calls must keep the
            // message's numbering: block, first line, last line, points, direction. Blocks are
            // numbered from 1 for the user, so k = 0 shows as 1.
            Block->addItem(::Text(cellsim::measured::BlockItem)
                               .arg(k + 1)
                               .arg(b.FirstLine)
                               .arg(b.LastLine)
                               .arg(b.Points)
                               .arg(::Text(direction)));
        }
        // BlockIndex counts from 1 and the box from 0: block 3 selects item 2. Options() adds the
        // 1 back.
        Block->setCurrentIndex(static_cast<int>(m_reading.BlockIndex) - 1);
        Block->setObjectName(QStringLiteral("Block"));
        Block->setAccessibleName(Text(cellsim::measured::BlockCaption));
        form->addRow(Text(cellsim::measured::BlockCaption), Block);
    }
    Convention = new QComboBox(this);
    Convention->addItem(::Text(cellsim::measured::LoadConvention));
    Convention->addItem(::Text(cellsim::measured::GeneratorConvention));
    // Item 0 is the load convention and item 1 the generator's; Options() decodes the same
    // positions.
    Convention->setCurrentIndex(m_reading.Convention == SignConvention::Load ? 0 : 1);
    const struct {
        const cellsim::Message& caption;
        QWidget* field;
        const char* name;
    } rows[] = {
        {cellsim::measured::VoltageColumnCaption, VoltageColumn, "VoltageColumn"},
        {cellsim::measured::CurrentColumnCaption, CurrentColumn, "CurrentColumn"},
        {cellsim::measured::VoltageUnitCaption, VoltageUnit, "VoltageUnit"},
        {cellsim::measured::CurrentUnitCaption, CurrentUnit, "CurrentUnit"},
        {cellsim::measured::ConventionCaption, Convention, "Convention"},
    };
    // The block row, if there is one, was added before this loop and so stands first in the form.
    for (const auto& row : rows) {
        row.field->setObjectName(QString::fromLatin1(row.name));
        row.field->setAccessibleName(Text(row.caption));
        form->addRow(Text(row.caption), row.field);
    }
    layout->addLayout(form);
    // What the reader found beyond its choices: the rows it left out, and
    // the area the file states, offered for the area field.
    if (const std::string leftOut = cellsim::LeftOutText(m_reading, AppLanguage()); !leftOut.empty()) {
        LeftOutRows = new QLabel(QString::fromStdString(leftOut), this);
        LeftOutRows->setObjectName(QStringLiteral("LeftOutRows"));
        LeftOutRows->setWordWrap(true);
        layout->addWidget(LeftOutRows);
    }
    if (const auto area = cellsim::StatedAreaFieldText(m_reading, DecimalSeparator())) {
        // Kept as text, already written with the user's decimal separator, so that
        // ChosenAreaText() can return it without converting a number again.
        m_statedAreaText = QString::fromStdString(*area);
        UseStatedArea = new QCheckBox(
            QString::fromStdString(cellsim::measured::StatedAreaOfferText(*area, AppLanguage())), this);
        UseStatedArea->setObjectName(QStringLiteral("UseStatedArea"));
        UseStatedArea->setChecked(true);
        layout->addWidget(UseStatedArea);
    }
    layout->addLayout(OkCancel(this, OkButton, "MeasuredOK"));
}

// Gives nothing both when the file stated no area and when the user cleared the box, so the caller
// need not tell the two apart.
std::optional<QString> ReadingDialog::ChosenAreaText() const
{
    if (UseStatedArea && UseStatedArea->isChecked())
        return m_statedAreaText;
    return std::nullopt;
}

cellsim::fit::ReadOptions ReadingDialog::Options(double area) const
{
    cellsim::fit::ReadOptions options;
    // The delimiter and the decimal comma have no field in the dialog. They are carried over from
    // the first reading, so that reading again splits the rows in the same way.
    options.Delimiter = m_reading.Delimiter;
    options.DecimalComma = m_reading.DecimalComma;
    options.VoltageColumn = VoltageColumn->value();
    options.CurrentColumn = CurrentColumn->value();
    options.VoltageUnit = VoltageUnit->currentText().toStdString();
    options.CurrentUnit = CurrentUnit->currentText().toStdString();
    options.Convention = Convention->currentIndex() == 0 ? SignConvention::Load : SignConvention::Generator;
    options.Area = area;
    // An index of -1 means that nothing is selected. In that case, and without a block box,
    // options.Block keeps its default; otherwise item 0 gives block 1.
    if (Block && Block->currentIndex() >= 0)
        options.Block = Block->currentIndex() + 1;
    return options;
}

HoldDialog::HoldDialog(QWidget* parent, const cellsim::HeldParameters& held, const cellsim::FieldTexts& texts,
                       const std::pair<QString, QString>& range, cellsim::fit::FitIntervals intervals)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("HoldDialog"));
    setWindowTitle(::Text(cellsim::measured::HoldTitle));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(::Text(cellsim::measured::HoldIntro), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    // Indexed by the same j as Boxes and held, so the names must stay in the fit parameters'
    // order.
    static const char* const names[cellsim::fit::FitParameterCount] = {"HoldJph", "HoldJ0", "HoldRsh", "HoldRs",
                                                                      "HoldN"};
    for (int j = 0; j < cellsim::fit::FitParameterCount; ++j) {
        // The texts and captions are in the order of the window's fields, not of the fit's
        // parameters, so j is translated before they are looked up. The held flags use j directly.
        const int field = cellsim::FieldOfFitParameter[j];
        const QString caption = ::Text(cellsim::ParameterFieldMessages[field].FullName);
        auto* box = new QCheckBox(caption + QStringLiteral(" = ") +
                                      QString::fromStdString(texts[static_cast<std::size_t>(field)]),
                                  this);
        box->setObjectName(QString::fromLatin1(names[j]));
        box->setAccessibleName(caption);
        box->setChecked(held[static_cast<std::size_t>(j)]);
        Boxes[j] = box;
        layout->addWidget(box);
    }
    // The area and the temperature are inputs of the fit: shown, never fitted.
    layout->addWidget(new QLabel(::Text(cellsim::measured::HoldInputsCaption), this));
    // The numbers 1 and 6 are the positions of the area and the temperature among the fields. They
    // index both the captions and the texts.
    for (const auto& [field, name] : {std::pair<int, const char*>{1, "HoldArea"}, {6, "HoldTemperature"}}) {
        const QString caption = ::Text(cellsim::ParameterFieldMessages[field].FullName);
        auto* label = new QLabel(caption + QStringLiteral(" = ") +
                                     QString::fromStdString(texts[static_cast<std::size_t>(field)]),
                                 this);
        label->setObjectName(QString::fromLatin1(name));
        label->setIndent(20);
        layout->addWidget(label);
    }
    // Taken as it is, with a word when it looks like degrees Celsius.
    try {
        // Converts the whole set of fields just to get the temperature. A field that cannot be
        // read therefore costs only the note: the exception is caught below and the dialog still
        // opens.
        const double temperature = cellsim::FitInputsFromFields(texts, {}, DecimalSeparator()).Options.Temperature;
        if (const std::string note = cellsim::LowTemperatureText(temperature, AppLanguage()); !note.empty()) {
            TemperatureNote = new QLabel(QString::fromStdString(note), this);
            TemperatureNote->setObjectName(QStringLiteral("HoldTemperatureNote"));
            TemperatureNote->setWordWrap(true);
            layout->addWidget(TemperatureNote);
        }
    } catch (const cellsim::Exception&) {
        // A field that does not read gets its own box before the fit.
    }
    // The voltage window: points outside it are left out of the fit.
    layout->addWidget(new QLabel(::Text(cellsim::measured::VoltageRangeCaption), this));
    auto* rangeRow = new QFormLayout;
    // Captures by reference, which is fine because it is called only inside this constructor. The
    // text goes into the field as it is, without being read as a number.
    const auto rangeField = [&](const cellsim::Message& name, const char* objectName, const QString& text) {
        auto* edit = new QLineEdit(text, this);
        edit->setObjectName(QString::fromLatin1(objectName));
        edit->setAccessibleName(::Text(name));
        rangeRow->addRow(::Text(name), edit);
        return edit;
    };
    VoltageFrom = rangeField(cellsim::measured::VoltageFromName, "VoltageFrom", range.first);
    VoltageTo = rangeField(cellsim::measured::VoltageToName, "VoltageTo", range.second);
    // The 95 % intervals, in the order of fit::FitIntervals.
    IntervalsChoice = new QComboBox(this);
    IntervalsChoice->setObjectName(QStringLiteral("FitIntervals"));
    IntervalsChoice->addItems({::Text(cellsim::measured::LinearIntervalsName),
                               ::Text(cellsim::measured::ProfileIntervalsName)});
    // The cast relies on the enumerators' values matching the item positions, linear at 0 and
    // profile at 1.
    IntervalsChoice->setCurrentIndex(static_cast<int>(intervals));
    IntervalsChoice->setAccessibleName(::Text(cellsim::measured::IntervalsChoiceCaption));
    rangeRow->addRow(::Text(cellsim::measured::IntervalsChoiceCaption), IntervalsChoice);
    layout->addLayout(rangeRow);
    layout->addLayout(OkCancel(this, OkButton, "FitOK"));
}

// A checked box means that the parameter is held. The flags come back in the order in which the
// constructor took them, so the result can be passed in again to reopen the dialog with the same
// choice.
cellsim::HeldParameters HoldDialog::Held() const
{
    cellsim::HeldParameters held{};
    for (int j = 0; j < cellsim::fit::FitParameterCount; ++j)
        held[static_cast<std::size_t>(j)] = Boxes[j]->isChecked();
    return held;
}

// Returns the texts as typed; turning them into voltages is left to the caller.
std::pair<QString, QString> HoldDialog::RangeTexts() const { return {VoltageFrom->text(), VoltageTo->text()}; }

cellsim::fit::FitIntervals HoldDialog::Intervals() const
{
    // Any index but 1, even -1 for no selection, gives the linear intervals.
    return IntervalsChoice->currentIndex() == 1 ? cellsim::fit::FitIntervals::Profile
                                                : cellsim::fit::FitIntervals::Linear;
}

// Creates the widgets first and calls ApplyLanguage last, since that writes into the text, the
// chart and both buttons and would meet null pointers any earlier.
FitResultWindow::FitResultWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FitResult"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    ResultText = new QPlainTextEdit(this);
    ResultText->setObjectName(QStringLiteral("FitResultText"));
    ResultText->setReadOnly(true);
    ResultText->setTabChangesFocus(true);
    ResultText->setLineWrapMode(QPlainTextEdit::NoWrap);
    // An even spacing of 28 letter widths, used until Show() sets stops measured from the actual
    // cells.
    ResultText->setTabStopDistance(ResultText->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 28);
    ResultText->setMinimumSize(660, 280);
    layout->addWidget(ResultText);

    ResidualChart = new CharacteristicChart(this);
    ResidualChart->setObjectName(QStringLiteral("ResidualChart"));
    ResidualChart->setMinimumSize(660, 220);
    // The plot has no menu; Tab goes from the text to the buttons.
    ResidualChart->setFocusPolicy(Qt::NoFocus);
    ChartAxis& bottom = ResidualChart->BottomAxis();
    bottom.Width = 1;
    bottom.Increment = 0.1;
    ResidualChart->LeftAxis().TitleSize = 15;
    // The line is empty here; Show() gives it its two end points once the voltage range is known.
    m_zeroLine = new FastLineSeries(this);
    m_zeroLine->setObjectName(QStringLiteral("ZeroLine"));
    m_zeroLine->SetSeriesColor(Qt::black);
    ResidualChart->AddSeries(m_zeroLine);
    // The stretch factor gives the plot the extra height when the window is enlarged.
    layout->addWidget(ResidualChart, 1);

    CopyButton = new QPushButton(this);
    CopyButton->setObjectName(QStringLiteral("CopyFitResultButton"));
    // Inside a dialog a focused auto-default button becomes the one Return presses. With this off,
    // Return still closes the window while the focus is on the copy button.
    CopyButton->setAutoDefault(false);
    CloseButton = new QPushButton(this);
    CloseButton->setObjectName(QStringLiteral("CloseFitResultButton"));
    // Return closes the window, as OK would; Escape does too.
    CloseButton->setDefault(true);
    connect(CopyButton, &QPushButton::clicked, this, &FitResultWindow::CopyText);
    // Closing only hides the window, as it is not set to delete itself, so a later Show() can open
    // the same object again.
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CopyButton);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);
    ApplyLanguage();
}

// Can be called again at any time after construction. It leaves the result text alone, so figures
// already shown keep their old language until the next Show().
void FitResultWindow::ApplyLanguage()
{
    setWindowTitle(::Text(cellsim::measured::FitResultTitle));
    setAccessibleName(windowTitle());
    ResultText->setAccessibleName(windowTitle());
    ResidualChart->setAccessibleName(::Text(cellsim::measured::ResidualTitle));
    // A copy of the window's font with a fixed pixel size, shared by the plot's title, axis titles
    // and labels.
    QFont font = this->font();
    font.setPixelSize(12);
    ResidualChart->SetTitle(::Text(cellsim::measured::ResidualTitle), font, Qt::black);
    ChartAxis& bottom = ResidualChart->BottomAxis();
    bottom.Title = ::Text(cellsim::measured::VoltageAxisTitle);
    bottom.LabelsFont = bottom.TitleFont = font;
    ChartAxis& left = ResidualChart->LeftAxis();
    left.Title = ::Text(cellsim::measured::ResidualAxisTitle);
    left.LabelsFont = left.TitleFont = font;
    // The axis fields are assigned directly, so the repaint is requested here once they are all
    // written.
    ResidualChart->update();
    CopyButton->setText(::Text(cellsim::measured::CopyCaption));
    CloseButton->setText(::Text(cellsim::measured::CloseCaption));
}

void FitResultWindow::Show(const cellsim::fit::MeasuredCurve& curve, const cellsim::FitOutcome& outcome,
                           const AxisRange& voltages)
{
    // The result is fetched twice from the same arguments: here as separate cells, to measure the
    // columns, and below as the finished text. Both calls need the same separator and language, or
    // the stops would not fit the text.
    const std::vector<cellsim::ResultLine> lines =
        cellsim::FitResultLines(curve, outcome, DecimalSeparator(), AppLanguage());
    // The figures' table by tabs: each column starts past the widest cell
    // of the column before it, so the four columns line up in the window's
    // font, whatever the language.
    const QFontMetrics metrics = ResultText->fontMetrics();
    const int gap = metrics.horizontalAdvance(QStringLiteral("xxx"));
    std::vector<int> widths;
    // Lines with a single cell are left out of the measurement; a long sentence would otherwise
    // push the second column far to the right.
    for (const cellsim::ResultLine& line : lines)
        if (line.size() > 1)
            for (std::size_t k = 0; k < line.size(); ++k) {
                // Grows the list to the longest line met so far and never shrinks it, since a
                // shorter line must not drop columns already measured.
                widths.resize(std::max(widths.size(), line.size()), 0);
                widths[k] = std::max(widths[k], metrics.horizontalAdvance(QString::fromStdString(line[k])));
            }
    QList<QTextOption::Tab> tabs;
    qreal position = 0;
    // Stops are running sums, one fewer than the columns, as the last column needs none after it.
    // Widths of 100, 60 and 40 with a gap of 20 give stops at 120 and 200. Writing the test as k +
    // 1 also keeps it right when no line has several cells: with an empty list, size() - 1 would
    // wrap around to a huge number.
    for (std::size_t k = 0; k + 1 < widths.size(); ++k) {
        position += widths[k] + gap;
        tabs.append(QTextOption::Tab(position, QTextOption::LeftTab));
    }
    // Starts from the document's current option, so that its other settings survive and only the
    // tab stops change.
    QTextOption option = ResultText->document()->defaultTextOption();
    option.setTabs(tabs);
    ResultText->document()->setDefaultTextOption(option);
    ResultText->setPlainText(QString::fromStdString(
        cellsim::FitResultText(curve, outcome, DecimalSeparator(), AppLanguage())));
    const cellsim::ChartPoints residuals = cellsim::ResidualPoints(curve, outcome.Residuals);
    ResidualChart->BottomAxis().Range = voltages;
    // The points outside the voltage window count for the range too: the
    // plot shows why they were left out.
    const cellsim::ChartPoints outside = cellsim::ResidualPoints(outcome.OutsideVoltages, outcome.OutsideResiduals);
    // Joined only to find the vertical range; the two groups stay separate for drawing, as they
    // have different colours.
    std::vector<double> all = residuals.Y;
    all.insert(all.end(), outside.Y.begin(), outside.Y.end());
    ResidualChart->LeftAxis().Range = cellsim::ResidualRange(all);
    // The series is kept between calls, so without clearing it a second Show() would add its
    // points to the earlier ones.
    m_zeroLine->Clear();
    // Two points at residual 0 draw the line across the whole plot: a range from 0 to 0.6 gives
    // (0, 0) and (0.6, 0).
    m_zeroLine->AddSeriesPoint(voltages.Minimum, 0, QString(), DefaultPointColour);
    m_zeroLine->AddSeriesPoint(voltages.Maximum, 0, QString(), DefaultPointColour);
    std::vector<ChartPointSet> sets{{residuals.X, residuals.Y, false, QColor(0x59, 0x59, 0x59), QString()}};
    // Left out of the fit: greyed.
    if (!outside.X.empty())
        sets.push_back({outside.X, outside.Y, false, OutsideWindowColour, QString()});
    ResidualChart->SetPointSets(std::move(sets));
    ResidualChart->update();
    show();
    // For a window that is already open show() changes nothing, so this brings it out from behind
    // the others.
    raise();
}

// Within this class the name hides the global Text() that looks up messages, which is why the
// captions above are written with a leading "::".
QString FitResultWindow::Text() const { return ResultText->toPlainText(); }

// Takes the whole text whatever is selected, with the tabs between cells kept, so the table can be
// pasted as columns.
void FitResultWindow::CopyText() const { QGuiApplication::clipboard()->setText(Text()); }
