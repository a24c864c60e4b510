#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

class QHostAddress;

namespace cloakly {

// Who may use the local proxy: the three choices of the access page.
enum class AccessMode { NoRules, OnlyThisPC, OnlyTheseIP };

// One row of the rule list as the file stores it: a single address with the
// machine name found for it, or a range when both fields are addresses.
struct AccessRule {
    QString from;
    QString to;

    bool isRange() const;
    bool operator==(const AccessRule&) const = default;
};

// The access rules of the local proxy: the mode, the rule list and its file,
// and the decision taken for each accepted browser connection. The decision
// reads a form of the rows compiled when they change, not the texts.
class AccessRules {
public:
    static constexpr const char* FileName = "BlockedIP_List.Cfg";
    // The only address that counts as "this PC".
    static constexpr const char* Loopback = "127.0.0.1";

    AccessMode mode() const { return m_mode; }
    void setMode(AccessMode mode) { m_mode = mode; }

    const QList<AccessRule>& rows() const { return m_rows; }
    void append(const AccessRule& rule);
    void replace(qsizetype row, const AccessRule& rule);
    void removeAt(qsizetype row);
    void clear();

    // True when the address may not use the proxy in the mode OnlyTheseIP.
    bool IsBlockedAddress(QStringView address) const;
    // The decision for a newly accepted browser connection: true means refused.
    bool accessDenied(QStringView clientAddress) const;
    bool accessDenied(const QHostAddress& peer) const;

    // Replaces the rows with those of the file: lines in pairs, From then To;
    // a trailing line without a partner is ignored, a missing file gives none.
    void load(const QString& path);
    // Writes the rows crash-safely, or deletes the file when there are none.
    // Returns an empty string on success, else the reason.
    QString save(const QString& path) const;

    // The page a refused browser receives for its first request.
    static QByteArray blockedPage();

    // A peer address in the dotted form the rules compare against; an IPv4
    // client seen through an IPv6 socket is written as plain IPv4.
    static QString clientAddressText(const QHostAddress& peer);
    // The 32-bit value of an address that passes the IPv4 test.
    static std::optional<quint32> ipv4Value(QStringView address);
    // An address the dialogs may store: a valid IPv4 address other than 0.0.0.0.
    static bool isStorableAddress(QStringView address);

private:
    struct Compiled {
        std::optional<quint32> from;
        std::optional<quint32> to;  // set only for range rows
    };
    void compile();

    AccessMode m_mode = AccessMode::NoRules;
    QList<AccessRule> m_rows;
    QList<Compiled> m_compiled;
};

} // namespace cloakly
