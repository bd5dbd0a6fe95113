/*
 * Formats and reads decimal numbers in the user's locale, without group separators.
 */
#include "LocaleNumbers.h"

#include <QLocale>

#include <cmath>

namespace {

QLocale UserLocale()
{
    QLocale locale;
    // Makes 1234.5 with two decimals print as "1234.50" rather than "1,234.50".
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

} // namespace

QString FormatLocaleFloat(double value, int width, int decimals)
{
    // Pads on the left and never cuts a longer result: 3.14159, width 8, 2 decimals gives "
    // 3.14", or "    3,14" in a comma locale.
    return UserLocale().toString(value, 'f', decimals).rightJustified(width, QLatin1Char(' '));
}

bool ReadLocaleFloat(const QString& text, double& value, QString* error)
{
    bool ok = false;
    const double v = UserLocale().toDouble(text.trimmed(), &ok);
    // Infinity and NaN are refused too; on failure value is left untouched.
    if (!ok || !std::isfinite(v)) {
        if (error)
            *error = QStringLiteral("'%1' is not a valid floating point value").arg(text);
        return false;
    }
    value = v;
    return true;
}
