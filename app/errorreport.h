#pragma once
// Where errors reach the user: the error box for an error that escaped an
// event handler, and the math-error box for the exponential's reports.
//
// The boxes are shown by an installable presenter, so tests can record what
// would be shown instead of opening a modal box.

#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>

#include "boxtext.h"

enum class BoxKind {
    Error,     // caption: the application title; modal to every window
    MathError, // caption: the program's file name; brought to the front
};

using ErrorPresenter = std::function<void(BoxKind kind, const QString& caption, const QString& text)>;

// Installs a presenter and returns the previous one. An empty presenter
// installs the default, which shows the boxes and waits for OK.
ErrorPresenter InstallErrorPresenter(ErrorPresenter presenter);

// Time spent so far, over the whole program, waiting in boxes shown through
// the presenter.
std::chrono::milliseconds TimeInBoxes();

// What the default presenter's boxes show for a text: the shared display
// rule (cellsim::DisplayedBoxText: long texts cut in the middle, invisible
// characters by name, a left-to-right mark first). The presenter always gets
// the whole text.
using cellsim::DisplayedTextLimit;
using cellsim::DisplayedHead;
using cellsim::DisplayedTail;
using cellsim::DisplayedUnbrokenRun;
QString DisplayedBoxText(const QString& text);

// Shows an error in the error box: its message with the "." rule, captioned
// with the application title. Returns normally and never throws.
void ReportError(const std::exception& error) noexcept;
// For an error object of no known type.
void ReportUnknownError() noexcept;

// The math-error handler that start-up installs into the model. The first
// report of a run is shown in the math-error box, text unchanged; the later
// ones of the same run are only counted: a run can make a report per balance
// evaluation (over a hundred thousand), and a box for each would hold the
// window for good.
void ShowMathErrorReport(const char* text, std::uint64_t count = 1);

// Starts a new run for the math-error policy: the next report gets its box.
void BeginMathErrorRun();

// Reports received since the run began, shown or not.
std::uint64_t MathErrorReportsThisRun();
