#pragma once
// The windows of measured curves and the fit: the reading dialog (what the
// reader assumed, to confirm or change), the hold dialog before a fit, and
// the result window with its residual plot. Their texts come from
// frontend/messages.h.

#include <QColor>
#include <QDialog>
#include <QString>

#include <optional>

#include "applanguage.h"
#include "fitsession.h"
#include "measuredcurve.h"
#include "messages.h"

class CharacteristicChart;

// The residual plot's points outside the fit's voltage window: greyed, and
// darker than the grid's dots so they do not pass for them.
inline const QColor OutsideWindowColour(0xa0, 0xa0, 0xa0);
class QCheckBox;
class QLineEdit;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
struct AxisRange;

// Object name "ReadingDialog"; its OK button "MeasuredOK". Shows the file's
// first lines and the reader's choices (columns, units, sign convention,
// and the block "Block" when the file has several), each changeable.
class ReadingDialog : public QDialog {
    Q_OBJECT

public:
    ReadingDialog(QWidget* parent, const cellsim::fit::MeasuredCurve& curve, const QString& firstLines);

    // The options that read the file as the dialog now says.
    cellsim::fit::ReadOptions Options(double area) const;

    QSpinBox* VoltageColumn = nullptr;
    QSpinBox* CurrentColumn = nullptr;
    QComboBox* VoltageUnit = nullptr;
    QComboBox* CurrentUnit = nullptr;
    QComboBox* Convention = nullptr;
    QComboBox* Block = nullptr; // when the file has more than one block
    // "UseStatedArea": when the file states its area, checked to put it in
    // the area field.
    QCheckBox* UseStatedArea = nullptr;
    // "LeftOutRows": the lines of the rows left out, when there are any.
    QLabel* LeftOutRows = nullptr;
    QPushButton* OkButton = nullptr;

    // The file's area as the area field's text, when the user took it.
    std::optional<QString> ChosenAreaText() const;

private:
    cellsim::fit::Reading m_reading;
    QString m_statedAreaText;
};

// Object name "HoldDialog"; its OK button "FitOK", the check boxes
// "HoldJph", "HoldJ0", "HoldRsh", "HoldRs", "HoldN"; the area and the
// temperature as inputs, labels "HoldArea" and "HoldTemperature", and below
// them a note when the temperature is implausibly low.
class HoldDialog : public QDialog {
    Q_OBJECT

public:
    // range: the voltage window's texts (from, to) the fields start with;
    // intervals: the 95 % intervals chosen at first.
    HoldDialog(QWidget* parent, const cellsim::HeldParameters& held, const cellsim::FieldTexts& texts,
               const std::pair<QString, QString>& range = {},
               cellsim::fit::FitIntervals intervals = cellsim::fit::FitIntervals::Linear);
    cellsim::HeldParameters Held() const;
    std::pair<QString, QString> RangeTexts() const;
    cellsim::fit::FitIntervals Intervals() const;

    QCheckBox* Boxes[cellsim::fit::FitParameterCount] = {};
    // "HoldTemperatureNote": a temperature that looks like degrees Celsius.
    QLabel* TemperatureNote = nullptr;
    // "VoltageFrom", "VoltageTo": the fit's voltage window [V], either empty.
    QLineEdit* VoltageFrom = nullptr;
    QLineEdit* VoltageTo = nullptr;
    // "FitIntervals": linear (first) or profile likelihood.
    QComboBox* IntervalsChoice = nullptr;
    QPushButton* OkButton = nullptr;
};

// Object name "FitResult": the result text ("FitResultText"), the residual
// plot ("ResidualChart") on the chart's voltage range, "CopyFitResultButton"
// and "CloseFitResultButton". Not modal: the chart stays usable.
class FitResultWindow : public QDialog {
    Q_OBJECT

public:
    explicit FitResultWindow(QWidget* parent);
    // Writes the window's captions, title and the residual plot's texts in
    // the window's language (Show writes the result text in it).
    void ApplyLanguage();
    void Show(const cellsim::fit::MeasuredCurve& curve, const cellsim::FitOutcome& outcome, const AxisRange& voltages);
    QString Text() const;
    void CopyText() const;

    QPlainTextEdit* ResultText = nullptr;
    CharacteristicChart* ResidualChart = nullptr;
    QPushButton* CopyButton = nullptr;
    QPushButton* CloseButton = nullptr;

private:
    class FastLineSeries* m_zeroLine = nullptr;
};
