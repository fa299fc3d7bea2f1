#pragma once
// Field texts for fitted values: the shortest text whose conversion as the
// window does it (ParseNumber, the field's scaling, one rounding to double)
// gives back the value, so that START on the texts runs exactly that cell.

#include <string>

namespace cellsim::fit {

// field: 0…6 in field order (TCellParameters). value in model units.
// separator: the decimal separator in force. Returns the shortest such text;
// where no text gives the value back exactly, the text of the nearest value
// a text can give (FieldTextValue says which).
std::string ShortestFieldText(int field, double value, char separator);
// The model value the text gives in that field.
double FieldTextValue(int field, const std::string& text, char separator);

} // namespace cellsim::fit
