/*
 * Reads registry keys to tell whether Internet Explorer and the Netscape family are installed, and
 * which version. It also builds the status line naming the browsers found. Internet Explorer
 * version strings are mapped to labels by their first three dotted numbers.
 */
#include "browser/InstalledBrowsers.h"

#include "platform/Registry.h"

#include <QStringList>

namespace cloakly {

QString IeMajorVersion(const QString& version)
{
    const QStringList parts = version.trimmed().split(QLatin1Char('.'));
    // Missing or non-numeric parts stay -1. For example, "5" alone has minor -1 and yields an
    // empty label.
    int numbers[3] = {-1, -1, -1};
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        bool ok = false;
        numbers[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            numbers[i] = -1;
    }
    const auto [major, minor, build] = numbers;
    // "6.0.2900" gives "6", and "5.50.4134" gives "5.5".
    if (major >= 6)
        return QStringLiteral("6");
    if (major == 5 && minor >= 0)
        return minor >= 50 ? QStringLiteral("5.5") : QStringLiteral("5");
    if (major != 4)
        return {};
    // Build 520 is tested before 308, so 4.40.600 gives "2" and 4.40.400 gives "1".
    if (minor == 40 && build >= 520)
        return QStringLiteral("2");
    if (minor == 40 && build >= 308)
        return QStringLiteral("1");
    if (minor == 70)
        return QStringLiteral("3");
    if (minor == 71 || minor == 72)
        return QStringLiteral("4");
    return {};
}

IeInstallation DetectInternetExplorer(const Registry& registry)
{
    const QString key = QStringLiteral("Software\\Microsoft\\Internet Explorer");
    IeInstallation ie;
    ie.installed = registry.keyExists(key);
    if (ie.installed)
        ie.version = IeMajorVersion(registry.readText(key, QStringLiteral("Version")).value_or(QString()));
    return ie;
}

NetscapeInstallation DetectNetscape(const Registry& registry)
{
    NetscapeInstallation ns;
    ns.installed = registry.keyExists(QStringLiteral("Software\\Netscape"));
    if (!ns.installed)
        return ns;
    for (const QString& name : registry.subKeys(QStringLiteral("Software\\Netscape"))) {
        const auto version = registry.readText(QLatin1String("Software\\Netscape\\") + name, QStringLiteral("CurrentVersion"));
        // Only the first sub-key that has the value sets the version; later ones are ignored.
        if (version && ns.version.isEmpty())
            ns.version = *version;
    }
    return ns;
}

QString DetectedStatusText(bool ie, bool netscape)
{
    if (!ie && !netscape)
        return {};
    QString text = QStringLiteral(" Status : ");
    if (ie)
        text += QLatin1String(" Internet Explorer");
    // With both browsers found, the text is " Status :  Internet Explorer and Netscape Detected on
    // your system!".
    if (netscape)
        text += ie ? QLatin1String(" and Netscape") : QLatin1String(" Netscape");
    return text + QLatin1String(" Detected on your system!");
}

} // namespace cloakly
