/*
 * Parses the published update files from raw bytes: text decodes them, SplitTextLines cuts lines,
 * and each reader trims blanks and answers with an empty optional for whatever does not fit.
 * readVersionHistory and announcedVersion check version text through VersionNumber; readChecksum
 * matches sha256sum lines against one name.
 */
#include "update/UpdateFiles.h"

#include "core/TextLines.h"
#include "update/VersionNumber.h"

#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

namespace cloakly {

namespace {

constexpr qsizetype kSha256HexDigits = 64;

// Only space and tab count as blanks.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimBlanks(QByteArrayView bytes)
{
    while (!bytes.isEmpty() && isBlank(bytes.front()))
        bytes = bytes.sliced(1);
    while (!bytes.isEmpty() && isBlank(bytes.back()))
        bytes.chop(1);
    return bytes;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

QString UpdateFiles::text(QByteArrayView bytes)
{
    // Stateless: a sequence cut off at the end is an error too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8(bytes);
    if (!utf8.hasError())
        return decoded;
    // Latin-1 maps every byte to a character, so this fallback never fails.
    return QString::fromLatin1(bytes);
}

std::optional<UpdateFiles::VersionHistory> UpdateFiles::readVersionHistory(QByteArrayView bytes)
{
    const QList<TextLine> lines = SplitTextLines(bytes);
    if (lines.size() < 2)
        return std::nullopt;
    VersionHistory read;
    read.latest = trimVersionText(text(lines.at(0).text)).toString();
    read.installer = text(trimBlanks(lines.at(1).text));
    if (!VersionNumber::read(read.latest) || !isPlainInstallerName(read.installer))
        return std::nullopt;
    QStringList history;
    for (qsizetype i = 2; i < lines.size(); ++i)
        history << text(lines.at(i).text);
    read.history = history.join(QLatin1Char('\n'));
    return read;
}

std::optional<QString> UpdateFiles::announcedVersion(QByteArrayView document, QStringView running)
{
    const QString latest = trimVersionText(text(document)).toString();
    const std::optional<VersionNumber> version = VersionNumber::read(latest);
    if (!version || *version <= VersionNumber::readOrZero(running))
        return std::nullopt;
    return latest;
}

QString UpdateFiles::installerUrl(const QString& updatesUrl, const QString& installer)
{
    // toPercentEncoding keeps letters, digits, ".", "_" and "-", so of a plain name only "+"
    // changes: "a+b.exe" becomes "a%2Bb.exe".
    return updatesUrl + QString::fromLatin1(QUrl::toPercentEncoding(installer));
}

std::optional<QByteArray> UpdateFiles::readChecksum(QByteArrayView file, QStringView name)
{
    for (const TextLine& line : SplitTextLines(file)) {
        const QByteArrayView entry = trimBlanks(line.text);
        // The 65th character must be a blank, so 64 hex digits alone or a longer hex run is
        // skipped.
        if (entry.size() <= kSha256HexDigits || !isBlank(entry.at(kSha256HexDigits)))
            continue;
        const QByteArrayView hex = entry.first(kSha256HexDigits);
        // Upper- and lower-case hex digits are both accepted.
        if (!std::all_of(hex.begin(), hex.end(), isHexDigit))
            continue;
        QByteArrayView named = trimBlanks(entry.sliced(kSha256HexDigits));
        // One "*" marks binary mode: "<64 hex> *setup.exe" names "setup.exe".
        if (named.startsWith('*'))
            named = named.sliced(1);
        // The first matching line wins; later lines for the same name are never read.
        if (text(named) == name)
            return QByteArray::fromHex(hex.toByteArray());
    }
    return std::nullopt;
}

} // namespace cloakly
