#pragma once

class QBoxLayout;
class QLabel;
class QString;
class QWidget;

namespace cloakly {

// The two browser groups and the progress line, as the setup page and the
// detection dialog both show them.
struct BrowserRows {
    QLabel* lblIEDetection = nullptr;
    QLabel* lblIEVersion = nullptr;
    QLabel* lblIEConfig = nullptr;
    QLabel* lblNetscapeDetection = nullptr;
    QLabel* lblNetscapeVersion = nullptr;
    QLabel* lblNetscapeConfig = nullptr;
    QLabel* SearchDisplayPanel = nullptr;

    // Adds the groups and the progress line (" Waiting ...") to layout.
    static BrowserRows build(QWidget* parent, QBoxLayout* layout);

    // One group's three rows: "Yes"/"No", the version or ". . .", "Found"/"Not Found".
    void showIE(bool installed, const QString& version, bool config);
    void showNetscape(bool installed, const QString& version, bool config);
};

} // namespace cloakly
