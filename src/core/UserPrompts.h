#pragma once

#include <QString>

class QDialog;

namespace cloakly {

// Results of modal dialogs and message boxes, numbered as the program's dialogs
// report them.
enum class ModalResult { None = 0, Ok = 1, Cancel = 2, Yes = 6, No = 7 };

// Every message box and every modal dialog of the program goes through here.
// Production shows the real boxes and runs the dialogs' own modal loops; tests
// install a scripted answerer that checks each prompt and answers it, so no test
// waits on a modal loop it cannot end.
class UserPrompts {
public:
    virtual ~UserPrompts() = default;

    // The three message boxes; a "|" in a text starts a new line.
    virtual void error(const QString& text) = 0;    // caption "Error", OK button
    virtual void warning(const QString& text) = 0;  // caption "Warning", OK button
    virtual void information(const QString& text) = 0;  // caption "Information", OK button
    // Yes/No question, caption "Confirmation"; No is the default button unless
    // yesIsDefault. Returns true for Yes.
    virtual bool confirm(const QString& text, bool yesIsDefault = false) = 0;
    // The same question with the two buttons captioned for the occasion (the
    // captions go back to Yes and No afterwards). Returns true for the first.
    virtual bool ask(const QString& text, const QString& yesCaption, const QString& noCaption, bool yesIsDefault)
    {
        (void)yesCaption;
        (void)noCaption;
        return confirm(text, yesIsDefault);
    }

    // The file dialog for opening one file; filters as "Text Files (*.txt);;All
    // Files (*.*)". Returns the chosen path, or empty text when cancelled.
    virtual QString openFile(const QString& filters) = 0;

    // Shows a dialog modally and returns its result (a ModalResult value, or
    // Cancel when it was closed by its close box).
    virtual int runModal(QDialog& dialog) = 0;
};

} // namespace cloakly
