// Whois answers from any server, cut anywhere: the referral is a host name or
// nothing, and the text shown is the whole answer, UTF-8 when it is valid
// UTF-8 and Latin-1 otherwise, however the bytes arrived.

#include "FuzzSupport.h"

#include "tools/WhoisAnswer.h"

#include <QStringDecoder>

using namespace cloakly;
using cloakly::fuzz::guarded;

namespace {

bool isHostNameText(const QString& name)
{
    if (name.size() > 253)
        return false;
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'.')
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QList<int> cuts{1 + data[0] % 7, 1 + data[0] / 7 % 13};
    const QByteArray answer = cloakly::fuzz::bytes(data + 1, size - 1);

    WhoisAnswerText text;
    QString shown;
    for (const QByteArray& piece : cloakly::fuzz::pieces(answer, cuts)) {
        if (guarded("add", [&] { return text.add(piece); }))
            shown += text.appended();
        else
            shown = text.text();
    }
    if (!guarded("finish", [&] { return text.finish(); }))
        shown = text.text();
    FUZZ_CHECK(shown == text.text());
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString utf8 = strict.decode(answer);
    // A character cut off at the end leaves the decoder waiting, no error.
    const bool valid = !strict.hasError() && QString::fromUtf8(answer) == utf8;
    FUZZ_CHECK(text.text() == (valid ? utf8 : QString::fromLatin1(answer)));

    const QString referral = guarded("referral", [&] { return WhoisReferral(text.text()); });
    FUZZ_CHECK(isHostNameText(referral));
    const QByteArray line = WhoisQueryLine(QString::fromUtf8(answer));
    FUZZ_CHECK(line.endsWith("\r\n") && line.count('\n') == 1 && line.count('\r') == 1);
    return 0;
}
