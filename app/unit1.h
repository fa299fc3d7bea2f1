#pragma once
// The main window: seven parameter fields, the START button, the
// characteristic chart and five result fields, laid out by unit1.ui at fixed
// pixel positions inside a scrolling client area.

#include <QWidget>

#include "fastlineseries.h"
#include "ui_unit1.h"

class RunProgress;

class TForm1 : public QWidget, public Ui_TForm1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    // The chart's one series (number 0), owned by the window.
    FastLineSeries* Series1 = nullptr;

    // Writes the initial texts of the twelve fields. Runs once, as the last
    // step of construction.
    void FormCreate();

    // START: reads Edit1 … Edit7, runs one sweep whose points go to series
    // number 0 of Chart1, and writes the five figures into Edit8 … Edit12.
    // Any error ends it where it arises and is shown in the error box. A long
    // run shows a progress box whose Cancel ends it as an error does.
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    // Closing the window during a run cancels the run; the window closes
    // once the run has ended.
    void closeEvent(QCloseEvent* event) override;

private:
    void ConfigureChart();

    bool m_shown = false;
    RunProgress* m_run = nullptr; // the run in progress, if any
    bool m_closeAfterRun = false;
};

// The main window, while it exists.
extern TForm1* Form1;
