/*
 * Builds the range dialog from two TIPEdit fields in a form given to layOutEntryDialog, called
 * without the button argument the Block IP dialog passes. Closing or Escape ends it with Cancel,
 * and each showing recentres it on its screen's available area.
 */
#include "proxy_server/ui/TfrmAddIPRange.h"

#include "core/ui/DialogLayout.h"

#include "core/UserPrompts.h"
#include "proxy_server/ui/TIPEdit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace cloakly {

TfrmAddIPRange::TfrmAddIPRange(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmAddIPRange"));
    setWindowTitle(QStringLiteral("Add IP Range"));

    IPFrom = new TIPEdit(this);
    IPFrom->setObjectName(QStringLiteral("IPFrom"));
    IPTo = new TIPEdit(this);
    IPTo->setObjectName(QStringLiteral("IPTo"));

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("IP (From)"), IPFrom);
    fields->addRow(QStringLiteral("IP (To)"), IPTo);

    layOutEntryDialog(*this, fields);
}

// Ends with ModalResult::Cancel as the result code instead of QDialog's own rejection value.
void TfrmAddIPRange::reject()
{
    done(int(ModalResult::Cancel));
}

void TfrmAddIPRange::showEvent(QShowEvent* event)
{
    // Centred on the desktop, not over the main window.
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

} // namespace cloakly
