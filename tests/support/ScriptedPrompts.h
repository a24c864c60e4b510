#pragma once

#include "core/UserPrompts.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

namespace cloakly::test {

// A UserPrompts that answers from a queue of expected prompts, in order. A prompt
// that was not expected, or whose text does not contain the expected part, is a
// test failure (ADD_FAILURE) and is answered No / Cancel.
class ScriptedPrompts : public UserPrompts {
public:
    // act receives the dialog already shown (so show-time work has run), may find
    // its children by objectName, tick boxes, fill fields or click buttons, and
    // returns the dialog's result. A dialog act leaves open is closed with that
    // result, so close-time work runs as after a real modal loop.
    using DialogAction = std::function<int(QDialog&)>;

    void expectError(const QString& textContains);
    void expectWarning(const QString& textContains);
    void expectInformation(const QString& textContains);
    void expectConfirm(const QString& textContains, bool answer);
    // A question with its own button captions; they must match exactly, and so
    // must which of them is the default.
    void expectQuestion(const QString& textContains, const QString& yesCaption, const QString& noCaption,
                        bool yesIsDefault, bool answer);
    // classOrObjectName matches the dialog's class name (with or without its
    // namespace) or its objectName.
    void expectDialog(const QString& classOrObjectName, DialogAction act);

    // The open-file dialog, answered with this path (empty: cancelled); its
    // filters must contain filtersContain.
    void expectOpenFile(const QString& filtersContain, const QString& path);

    // A message containing this text may appear at any point, or not at all
    // (a condition of the machine, such as a port another program holds).
    void tolerate(const QString& textContains) { m_tolerated.append(textContains); }

    // Every expected prompt has appeared.
    bool allConsumed() const { return m_expected.empty(); }
    // Every prompt shown so far: message texts, and class names for dialogs.
    QStringList seen() const { return m_seen; }

    void error(const QString& text) override;
    void warning(const QString& text) override;
    void information(const QString& text) override;
    bool confirm(const QString& text, bool yesIsDefault = false) override;
    bool ask(const QString& text, const QString& yesCaption, const QString& noCaption, bool yesIsDefault) override;
    QString openFile(const QString& filters) override;
    int runModal(QDialog& dialog) override;

private:
    enum class Kind { Error, Warning, Confirm, Dialog, Information, OpenFile };
    struct Expected {
        Kind kind;
        QString text;
        bool answer = false;
        DialogAction act;
        QStringList captions;  // a question's: yes, no, and "yes" or "no" for the default
        QString path;          // an open-file dialog's answer
    };

    // The front expectation when it matches; otherwise records a failure and
    // returns nullptr. A mismatch leaves the queue as it was.
    const Expected* take(Kind kind, const QString& shown, const QString& objectName = QString());

    std::deque<Expected> m_expected;
    Expected m_current;
    QStringList m_seen;
    QStringList m_tolerated;
};

} // namespace cloakly::test
