// QStrings to and from the UTF-8 text the core's text functions take
// (utf8_text.h), every character kept. Not toUtf8() and fromUtf8(): the first
// writes a lone surrogate as '?', the second drops a leading U+FEFF.
#pragma once

#include <QString>

#include <string>
#include <string_view>

// A lone surrogate becomes U+FFFD, as on its way to a terminal.
std::string toUtf8Text(const QString& text);
QString fromUtf8Text(std::string_view utf8);
