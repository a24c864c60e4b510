/*
 * Checks each prompt raised by the code under test against a queue of expectations, and answers it
 * from the matching entry. The expect* methods append entries. Every UserPrompts override goes
 * through take, which logs the text, lets tolerated messages pass, and compares kind and text with
 * the front entry, popping it only on a match. Confirmations and questions share Kind::Confirm;
 * questions add their captions. Dialogs match by class name or objectName and are run by their
 * scripted action.
 */
#include "support/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QDialog>

namespace cloakly::test {

namespace {

// Indexes by Kind's underlying value, so the names must follow the enum's order; Kind::Confirm (2)
// prints as "confirmation".
const char* kindName(int kind)
{
    static const char* const names[] = {"error", "warning", "confirmation", "dialog", "information", "open-file dialog"};
    return names[kind];
}

} // namespace

void ScriptedPrompts::expectError(const QString& textContains)
{
    m_expected.push_back({Kind::Error, textContains, false, {}, {}, {}});
}

void ScriptedPrompts::expectWarning(const QString& textContains)
{
    m_expected.push_back({Kind::Warning, textContains, false, {}, {}, {}});
}

void ScriptedPrompts::expectInformation(const QString& textContains)
{
    m_expected.push_back({Kind::Information, textContains, false, {}, {}, {}});
}

void ScriptedPrompts::expectConfirm(const QString& textContains, bool answer)
{
    m_expected.push_back({Kind::Confirm, textContains, answer, {}, {}, {}});
}

void ScriptedPrompts::expectQuestion(const QString& textContains, const QString& yesCaption, const QString& noCaption,
                                     bool yesIsDefault, bool answer)
{
    // Stored as Kind::Confirm, so confirm can take this entry and ignore its captions. An
    // expectConfirm entry taken by ask fails the captions check, because its captions are empty.
    m_expected.push_back({Kind::Confirm, textContains, answer, {},
                          {yesCaption, noCaption, yesIsDefault ? QStringLiteral("yes") : QStringLiteral("no")}, {}});
}

void ScriptedPrompts::expectOpenFile(const QString& filtersContain, const QString& path)
{
    Expected e{Kind::OpenFile, filtersContain, false, {}, {}, {}};
    e.path = path;
    m_expected.push_back(e);
}

void ScriptedPrompts::expectDialog(const QString& classOrObjectName, DialogAction act)
{
    m_expected.push_back({Kind::Dialog, classOrObjectName, false, std::move(act), {}, {}});
}

const ScriptedPrompts::Expected* ScriptedPrompts::take(Kind kind, const QString& shown,
                                                       const QString& objectName)
{
    m_seen.append(shown);
    // Tolerated text is checked before the queue. A tolerated message takes no expectation and
    // does not fail, even on an empty queue. Dialogs are never tolerated.
    for (const QString& part : std::as_const(m_tolerated)) {
        if (kind != Kind::Dialog && shown.contains(part))
            return nullptr;
    }
    if (m_expected.empty()) {
        ADD_FAILURE() << "Unexpected " << kindName(int(kind)) << ": " << shown.toStdString();
        return nullptr;
    }
    const Expected& next = m_expected.front();
    // Dialogs need an exact match on class name or objectName. Other kinds only need the expected
    // text as a substring, so an empty expected text matches any message of that kind.
    bool matches = next.kind == kind;
    if (matches && kind == Kind::Dialog)
        matches = shown == next.text || objectName == next.text;
    else if (matches)
        matches = shown.contains(next.text);
    if (!matches) {
        ADD_FAILURE() << "Expected " << kindName(int(next.kind)) << " \"" << next.text.toStdString()
                      << "\", got " << kindName(int(kind)) << ": " << shown.toStdString();
        return nullptr;
    }
    // Moved out before popping: the action may itself raise prompts.
    m_current = std::move(m_expected.front());
    m_expected.pop_front();
    return &m_current;
}

void ScriptedPrompts::error(const QString& text)
{
    take(Kind::Error, text);
}

void ScriptedPrompts::warning(const QString& text)
{
    take(Kind::Warning, text);
}

void ScriptedPrompts::information(const QString& text)
{
    take(Kind::Information, text);
}

bool ScriptedPrompts::confirm(const QString& text, bool)
{
    const Expected* expected = take(Kind::Confirm, text);
    // An unexpected or mismatched confirmation answers No.
    return expected && expected->answer;
}

bool ScriptedPrompts::ask(const QString& text, const QString& yesCaption, const QString& noCaption, bool yesIsDefault)
{
    const Expected* expected = take(Kind::Confirm, text);
    if (!expected)
        return false;
    const QStringList shown{yesCaption, noCaption, yesIsDefault ? QStringLiteral("yes") : QStringLiteral("no")};
    // The third item also checks the default button. For example, {"Keep","Discard","no"} shown
    // against an expected {"Keep","Discard","yes"} fails and answers No.
    if (expected->captions != shown) {
        ADD_FAILURE() << "Question \"" << text.toStdString() << "\" shown with buttons "
                      << shown.join(QLatin1Char('/')).toStdString() << ", expected "
                      << expected->captions.join(QLatin1Char('/')).toStdString();
        return false;
    }
    return expected->answer;
}

QString ScriptedPrompts::openFile(const QString& filters)
{
    const Expected* expected = take(Kind::OpenFile, filters);
    // An empty scripted path and a mismatch both read as cancelled.
    return expected ? expected->path : QString();
}

int ScriptedPrompts::runModal(QDialog& dialog)
{
    QString className = QString::fromLatin1(dialog.metaObject()->className());
    // Keeps the part after the last colon, so "a::b::FooDialog" becomes "FooDialog". A name
    // without a colon gives lastIndexOf -1, so mid(0) keeps it whole.
    className = className.mid(className.lastIndexOf(QLatin1Char(':')) + 1);
    const Expected* expected = take(Kind::Dialog, className, dialog.objectName());
    if (!expected)
        return int(ModalResult::Cancel);
    // Copied because the action may raise prompts whose take overwrites m_current, which expected
    // points to.
    const DialogAction act = expected->act;
    dialog.show();
    // With no action set, the dialog is answered Cancel.
    const int result = act ? act(dialog) : int(ModalResult::Cancel);
    // If the action closed the dialog itself, done is not called again. The value returned is the
    // action's either way.
    if (dialog.isVisible())
        dialog.done(result);
    return result;
}

} // namespace cloakly::test
