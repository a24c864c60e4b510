#pragma once

#include <QStringView>

#include <array>
#include <compare>
#include <optional>

namespace cloakly {

// A program version as the maker publishes it: one to four parts of 1 to 9
// decimal digits joined by dots ("2.0.0.15"), missing parts counting as 0.
// Blanks and line ends around the text are ignored. Versions compare part by
// part as numbers, so 2.0.2.0 is above 2.0.1.10 and 2.0.10.0 above 2.0.1.00.
class VersionNumber {
public:
    VersionNumber() = default;  // 0.0.0.0

    // Empty when the text is not a version.
    static std::optional<VersionNumber> read(QStringView text);
    // An unreadable text counts as 0.0.0.0.
    static VersionNumber readOrZero(QStringView text);

    unsigned part(int index) const { return m_parts.at(std::size_t(index)); }

    friend auto operator<=>(const VersionNumber&, const VersionNumber&) = default;
    friend bool operator==(const VersionNumber&, const VersionNumber&) = default;

private:
    std::array<unsigned, 4> m_parts{};
};

// Compares two version texts, each unreadable one counting as 0.
std::strong_ordering compareVersions(QStringView a, QStringView b);

// The text without the blanks and line ends around it.
QStringView trimVersionText(QStringView text);

} // namespace cloakly
