// The stand-ins' small key files on arbitrary bytes: whatever is read can be
// written and reads back the same.

#include "FuzzSupport.h"

#include "platform/KeyFile.h"

using namespace cloakly;
using cloakly::fuzz::guarded;

namespace {

bool sameSections(const KeyFile& a, const KeyFile& b)
{
    if (a.sections().size() != b.sections().size())
        return false;
    for (qsizetype i = 0; i < a.sections().size(); ++i) {
        const KeyFile::Section& x = a.sections()[i];
        const KeyFile::Section& y = b.sections()[i];
        if (x.name != y.name || x.values.size() != y.values.size())
            return false;
        for (qsizetype j = 0; j < x.values.size(); ++j) {
            if (x.values[j].name != y.values[j].name || x.values[j].text != y.values[j].text)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = cloakly::fuzz::bytes(data, size);
    KeyFile file = guarded("parse", [&] { return KeyFile::parse(bytes); });
    const KeyFile again = guarded("parse", [&] { return KeyFile::parse(file.serialize()); });
    FUZZ_CHECK(sameSections(file, again));

    // A value set under a section name taken from the input stays one value.
    const QString section = QString::fromUtf8(bytes.left(12));
    file.setValue(section, QStringLiteral("Flags"), QString::fromUtf8(bytes.right(12)));
    const KeyFile written = KeyFile::parse(file.serialize());
    FUZZ_CHECK(sameSections(file, written) || section.contains(QLatin1Char(']')));
    return 0;
}
