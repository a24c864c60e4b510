/*
 * Builds the two browser groups (Internet Explorer and Netscape) with three labels each, plus a
 * progress line, and fills them in. build returns the label pointers; showIE and showNetscape then
 * set the texts. Both the setup page and the detection dialog use the same structure.
 */
#include "browser/ui/BrowserRows.h"
#include "core/ui/DialogLayout.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

namespace cloakly {

namespace {

// names must hold three object names, given in the order Installed, Version, Configuration
// Location. rows receives the labels in that same order.
QGroupBox* group(QWidget* parent, const char* name, const char* caption, QLabel** rows, const char* const names[3])
{
    auto* box = new QGroupBox(QLatin1String(caption), parent);
    box->setObjectName(QLatin1String(name));
    auto* form = new QFormLayout(box);
    const char* const captions[] = {"Installed", "Version", "Configuration Location"};
    // These start-up texts match what show writes for a browser that is absent and has no
    // configuration.
    const char* const initial[] = {"No", ". . .", "Not Found"};
    for (int i = 0; i < 3; ++i) {
        rows[i] = namedLabel(box, names[i], initial[i]);
        form->addRow(QLatin1String(captions[i]), rows[i]);
    }
    return box;
}

void show(QLabel* detection, QLabel* version, QLabel* config, bool installed, const QString& v, bool found)
{
    detection->setText(installed ? QStringLiteral("Yes") : QStringLiteral("No"));
    // A version is shown only for an installed browser with a non-empty version. Otherwise the
    // placeholder ". . ." stays.
    version->setText(installed && !v.isEmpty() ? v : QStringLiteral(". . ."));
    config->setText(found ? QStringLiteral("Found") : QStringLiteral("Not Found"));
}

} // namespace

BrowserRows BrowserRows::build(QWidget* parent, QBoxLayout* layout)
{
    BrowserRows r;
    auto* row = new QHBoxLayout;
    // group fills these arrays, which are then copied into the named fields.
    QLabel* ie[3];
    QLabel* ns[3];
    static const char* const ieNames[] = {"lblIEDetection", "lblIEVersion", "lblIEConfig"};
    static const char* const nsNames[] = {"lblNetscapeDetection", "lblNetscapeVersion", "lblNetscapeConfig"};
    row->addWidget(group(parent, "IEGroup", "Internet Explorer", ie, ieNames));
    row->addWidget(group(parent, "NetscapeGroup", "Netscape", ns, nsNames));
    layout->addLayout(row);
    r.lblIEDetection = ie[0];
    r.lblIEVersion = ie[1];
    r.lblIEConfig = ie[2];
    r.lblNetscapeDetection = ns[0];
    r.lblNetscapeVersion = ns[1];
    r.lblNetscapeConfig = ns[2];
    r.SearchDisplayPanel = namedLabel(parent, "SearchDisplayPanel", " Waiting ...");
    r.SearchDisplayPanel->setFrameShape(QFrame::StyledPanel);
    r.SearchDisplayPanel->setFrameShadow(QFrame::Sunken);
    // Long folder paths must not widen the window.
    r.SearchDisplayPanel->setMinimumWidth(1);
    // An ignored horizontal size policy, together with a minimum width of one pixel, lets the
    // layout narrow the label below its text width.
    r.SearchDisplayPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(r.SearchDisplayPanel);
    return r;
}

void BrowserRows::showIE(bool installed, const QString& version, bool config)
{
    show(lblIEDetection, lblIEVersion, lblIEConfig, installed, version, config);
}

void BrowserRows::showNetscape(bool installed, const QString& version, bool config)
{
    show(lblNetscapeDetection, lblNetscapeVersion, lblNetscapeConfig, installed, version, config);
}

} // namespace cloakly
