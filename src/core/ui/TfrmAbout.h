#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QStackedWidget;

namespace cloakly {

// The About window, which doubles as the start-up splash: "AboutPage" shows the
// product and version, "LoadingPage" the start-up status and progress.
class TfrmAbout : public QDialog {
    Q_OBJECT

public:
    // versionText is the four-part version ("2.0.0.1"); the window shows major.minor.
    explicit TfrmAbout(const QString& versionText, const QString& webSiteUrl = QString(),
                       QWidget* parent = nullptr);

    void setWebSiteUrl(const QString& url);
    QString webSiteUrl() const { return m_webSiteUrl; }

    // One start-up status step: switches to "LoadingPage", shows the text and
    // advances the bar by 10.
    void showLoading(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildAboutPage(const QString& versionText);
    QWidget* buildLoadingPage();
    void setLinkHovered(bool hovered);

    QString m_webSiteUrl;
    QStackedWidget* m_notebook = nullptr;
    QLabel* m_webSiteLabel = nullptr;
    QLabel* m_statusLabel = nullptr;
    QProgressBar* m_loadBar = nullptr;
};

} // namespace cloakly
