/*
 * Converts between QString and UTF-8 std::string with Qt's stateless converters, keeping the exact
 * byte count.
 */
#include "utf8_strings.h"

#include <QStringDecoder>
#include <QStringEncoder>

std::string toUtf8Text(const QString& text)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const QByteArray utf8 = encoder(text);
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

QString fromUtf8Text(std::string_view utf8)
{
    // ConvertInitialBom keeps a leading BOM as U+FEFF instead of dropping it.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}
