#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTreeWidget;

namespace cloakly {

class HotKeyEdit;

// The setup sheet's tree of settings pages: nine nodes, each showing its page,
// header text and picture. Subsystems add their controls to the pages by name.
class ProgramSetupSheet : public QWidget {
    Q_OBJECT
public:
    struct Node {
        const char* caption;
        const char* page;
        const char* header;
    };
    static const Node kNodes[9];

    explicit ProgramSetupSheet(QWidget* parent = nullptr);

    void selectNode(int index);
    int currentNode() const;
    // Fully expands the tree; selects the first node when none is, and focuses it.
    void prepareForShow();
    QWidget* page(const QString& name) const;

    QTreeWidget* SetupTree = nullptr;
    QLabel* SetupHeaderLabel = nullptr;
    QLabel* SetupHeaderImage = nullptr;
    QStackedWidget* ProgramSetupPageControl = nullptr;

    QCheckBox* cbCheckNewVersion = nullptr;
    QCheckBox* cbGoSysTray = nullptr;
    QCheckBox* cbRunOnStartup = nullptr;
    QCheckBox* cbDetemineIPAfterRun = nullptr;
    QCheckBox* cbStayOnTop = nullptr;
    QComboBox* ProxyAddressEdit = nullptr;
    QLineEdit* ProxyPortEdit = nullptr;
    QCheckBox* cbActivateAfterRun = nullptr;
    QCheckBox* cbAutoSetBrowser = nullptr;
    QGroupBox* ProxyRotationGroup = nullptr;
    QGroupBox* WebPageProxyLoaderGroup = nullptr;
    HotKeyEdit* ProxyChangerHotKey = nullptr;
    HotKeyEdit* ProxyLoaderHotKey = nullptr;

private:
    QWidget* buildProgramSettings();
    QWidget* buildProxySettings();
    QWidget* buildProxyLoader();
    QWidget* buildBrowserSettings();
};

} // namespace cloakly
