#pragma once
// The batch's table as text: the CSV every front end writes (ivfit, the
// window's and the page's "save table"), byte for byte the same, and the
// summary per group.

#include <string>
#include <vector>

#include "curverow.h"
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
