#pragma once
// The batch's table as text: the CSV every front end writes (ivfit, the
// window's and the page's "save table"), byte for byte the same, and the
// summary per group.

#include <string>
#include <utility>
#include <vector>

#include "curverow.h"
#include "messages.h"
#include "statistics.h"

namespace cellsim {

// RFC 4180 with "\r\n"-free "\n" line ends and no byte-order mark; numbers
// always with "." in their shortest round-trip form, an empty cell for no
// value. The header names the columns:
//   file,block,direction,status,message,assumed,points,area_cm2,
//   temperature_K,rmse_A,Jph_mA_cm2,J0_A_cm2,Rsh_kOhm,Rs_Ohm,n,
//   {P}_low,{P}_high,{P}_bound for each of the five,
//   Voc_V,Isc_mA,Jsc_mA_cm2,Pmax_mW,FF,efficiency_percent,hysteresis_index
// The fitted values are the field texts; {P}_bound is "lower", "upper",
// "infinity" or "held", empty otherwise; status is "ok" or "error", message
// the error's text; assumed the reader's assumptions joined by ";". A
// block of 0 (the file as a whole could not be read) is an empty cell.
std::string BatchCsvHeader();
std::string BatchCsvRow(const batch::CurveRow& row);

// The table's columns, the header's names in order, and a row's cells as
// the CSV holds them before quoting: what a front end's table shows.
std::vector<std::string> BatchColumns();
std::vector<std::string> BatchCells(const batch::CurveRow& row);

// The order of a column's cells when the table is sorted by it: numbers by
// value before texts by their bytes, empty cells last.
bool BatchCellLess(const std::string& a, const std::string& b);

// The box plots of a batch: Voc_V, Jsc_mA_cm2, FF and efficiency_percent of
// the curves fitted, per group (GroupPattern, in the order the groups first
// appear), each group's five numbers and its points (row index, value) to
// draw over the box.
struct BoxPlot {
    std::string Column;
    struct Group {
        std::string Name;
        batch::FiveNumbers Summary;
        std::vector<std::pair<std::size_t, double>> Points;
    };
    std::vector<Group> Groups;
};
std::vector<BoxPlot> BatchBoxPlots(const std::vector<batch::CurveRow>& rows, const batch::GroupPattern& groups);

// The box plots in words, for screen readers: each plot's title, then per
// group its name ("(all)" without a pattern, "–" for the files it does not
// match), the number of curves, the median, the quartiles and the range, six
// significant digits with the separator in force.
std::string BoxPlotsDescription(const std::vector<BoxPlot>& plots, bool grouped, char separator, Language language);

// One CSV cell: quoted when it holds a comma, a quote or a line break, its
// quotes doubled.
std::string CsvCell(const std::string& text);

// Per group (GroupPattern of each row's file; rows that failed left out):
// the count, minimum, lower quartile, median, upper quartile and maximum of
// each figure and fitted parameter, one row per group and quantity:
//   group,quantity,count,min,q1,median,q3,max
// Groups in the order they first appear.
std::string BatchSummaryCsv(const std::vector<batch::CurveRow>& rows, const batch::GroupPattern& groups);

} // namespace cellsim
