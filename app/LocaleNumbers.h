// Numbers shown to the user and read from edits, in the user's locale.
#pragma once

#include <QString>

// A number as printf's "%<width>.<decimals>f" would write it, with the
// locale's decimal separator and without group separators.
QString FormatLocaleFloat(double value, int width, int decimals);

// Reads a decimal number typed by the user (blanks around it allowed).
// False, with the reason, when the text is not a finite number.
bool ReadLocaleFloat(const QString& text, double& value, QString* error = nullptr);
