#pragma once

#include <QObject>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QWidget;

namespace cloakly {

class ConfigStore;
class Settings;

// The proxy analyzer's settings on the setup page "ProxyAnalyzerSheet": how
// many proxies are tested at once and for how long, which judge answers the
// HTTP test, and the targets of the SSL and tunnelling tests. The analyzer
// reads them from here while it runs.
class ProxyAnalyzerSettingsPage : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxWorkers = 500;
    static constexpr int kMaxTimeoutSeconds = 600;
    // Shown until the settings file is read; the file's own default is 20.
    static constexpr int kDesignTimeoutSeconds = 10;

    // Builds its group into page. The two warning boxes write their
    // "Messages Setup" flags to store as soon as they change.
    ProxyAnalyzerSettingsPage(QWidget* page, ConfigStore& store, QObject* parent = nullptr);

    // Hands the page's keys over to its controls (the composition does this once).
    void bindSettings(Settings& settings);
    // Shows the stored "don't offer again" answers on the two warning boxes.
    void loadMessageBoxes();
    // Runs the four switch handlers once, as the activation does after reading the settings.
    void applyOptions();

    int maxWorkers() const;      // 1..kMaxWorkers
    int timeoutSeconds() const;  // 1..kMaxTimeoutSeconds

    void cbAnalyzeForHTTPClick();
    void cbUseThirdPartyClick();
    void cbAnalyzeForSSLClick();
    void cbAnalyzeForTunnelingClick();
    void cbShowAnalyzeOverCloaklyFailMessageClick();
    void cbShowAnalyzeOverKestruneFailMessageClick();

    QSpinBox* MaxProxyAnalyzerThreadEdit = nullptr;
    QSpinBox* ProxyTimeoutEdit = nullptr;
    QCheckBox* cbAnalyzeForHTTP = nullptr;
    QRadioButton* cbUseLocalServer = nullptr;
    QRadioButton* cbUseRemoteServer = nullptr;
    QRadioButton* cbUseThirdParty = nullptr;
    QLineEdit* ThirdPartyURLEdit = nullptr;
    QCheckBox* cbAnalyzeForSSL = nullptr;
    QLabel* SSLTestLabel = nullptr;
    QLineEdit* SSLTestPageEdit = nullptr;
    QCheckBox* cbAnalyzeForTunneling = nullptr;
    QLabel* TunnelingPageLabel = nullptr;
    QLineEdit* TunnelingTestPageEdit = nullptr;
    // Ticked = offer the repeat over the other judge (the stored flag inverted).
    QCheckBox* cbShowAnalyzeOverCloaklyFailMessage = nullptr;
    QCheckBox* cbShowAnalyzeOverKestruneFailMessage = nullptr;

private:
    void writeMessageFlag(QCheckBox* box, const char* key);

    ConfigStore& m_store;
};

} // namespace cloakly
