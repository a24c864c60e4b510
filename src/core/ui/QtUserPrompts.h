#pragma once

#include "core/UserPrompts.h"

#include <QPointer>
#include <QWidget>

namespace cloakly {

// The real message boxes and modal loops, owned by the given window.
class QtUserPrompts : public UserPrompts {
public:
    explicit QtUserPrompts(QWidget* parent = nullptr);

    void error(const QString& text) override;
    void warning(const QString& text) override;
    void information(const QString& text) override;
    bool confirm(const QString& text, bool yesIsDefault = false) override;
    bool ask(const QString& text, const QString& yesCaption, const QString& noCaption, bool yesIsDefault) override;
    QString openFile(const QString& filters) override;
    int runModal(QDialog& dialog) override;

    // A "|" in a message starts a new line.
    static QString displayText(const QString& text);

private:
    // The window may be destroyed before the prompts (shutdown reports errors).
    QPointer<QWidget> m_parent;
};

} // namespace cloakly
