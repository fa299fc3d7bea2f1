#pragma once
// The decimal separator of every number the window reads or writes: the
// user's locale's, set once at start-up (Linux has no notice of a locale
// change while the program runs). The model takes it as an argument.

char DecimalSeparator();
void SetDecimalSeparator(char separator);
