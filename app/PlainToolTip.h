// Tooltips take any text that looks like markup for rich text, and rich
// text loads the pictures it names: a file or tile called
// <img src="%2Fdev%2Fzero">.jpg would have its tooltip read /dev/zero. Texts
// from outside (file, tile, library and package names) go into tooltips
// through this, which shows them exactly as they are.
#pragma once

#include <QString>

QString PlainToolTip(const QString& text);
