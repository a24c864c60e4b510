/*
 * Declares the object that owns the loader setup widgets. The constructor builds them,
 * bindSettings ties them to storage, and current returns them as the definer's settings.
 */
#pragma once

#include "acquisition/ProxyDefiner.h"

#include <QObject>

class QCheckBox;
class QSpinBox;
class QWidget;

namespace cloakly {

class Settings;

// The definer's settings on the setup page "Proxy Loader".
class ProxyLoaderSettingsPage : public QObject {
    Q_OBJECT
public:
    explicit ProxyLoaderSettingsPage(QWidget* page, QObject* parent = nullptr);

    void bindSettings(Settings& settings);
    DefinerSettings current() const;

    QSpinBox* ProxyDefineTimeoutEdit = nullptr;
    QSpinBox* MaxProxyDefinerThreadEdit = nullptr;
    QCheckBox* cbCheckProxyDomain = nullptr;
    QCheckBox* cbLoadOnlyIPProxyServers = nullptr;
};

} // namespace cloakly
