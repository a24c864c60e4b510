#include "core/ui/TfrmLoadHTML.h"

#include "core/UserPrompts.h"

#include <QComboBox>
#include <QCompleter>
#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace cloakly {

TfrmLoadHTML::TfrmLoadHTML(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmLoadHTML"));
    setWindowTitle(QStringLiteral("HTML Analyzer"));

    m_inputEditLabel = new QLabel(QStringLiteral("Address :"), this);
    m_inputEditLabel->setObjectName(QStringLiteral("InputEditLabel"));

    m_urlEdit = new QComboBox(this);
    m_urlEdit->setObjectName(QStringLiteral("urlEdit"));
    m_urlEdit->setEditable(true);
    // The entries come from the history list only, which keeps them sorted;
    // the combo box's own insert-on-Enter would append out of order.
    m_urlEdit->setInsertPolicy(QComboBox::NoInsert);
    // Enter would otherwise swap the typed text for an entry differing only in
    // case, and in a page path case matters.
    m_urlEdit->completer()->setCaseSensitivity(Qt::CaseSensitive);
    m_urlEdit->setMinimumWidth(320);
    m_urlEdit->setMaxVisibleItems(15);
    m_inputEditLabel->setBuddy(m_urlEdit);

    auto* btnLoad = new QPushButton(QStringLiteral("Extract"), this);
    btnLoad->setObjectName(QStringLiteral("btnLoad"));
    btnLoad->setDefault(true);
    auto* btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);

    connect(btnLoad, &QPushButton::clicked, this, &TfrmLoadHTML::btnLoadClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmLoadHTML::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnLoad);
    buttons->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->addWidget(m_inputEditLabel);
    layout->addWidget(m_urlEdit);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmLoadHTML::setCaption(const QString& caption)
{
    setWindowTitle(caption);
}

void TfrmLoadHTML::setLabel(const QString& label)
{
    m_inputEditLabel->setText(label);
}

void TfrmLoadHTML::setText(const QString& text)
{
    m_urlEdit->setEditText(text);
}

void TfrmLoadHTML::setHistoryFile(const QString& fullPath)
{
    m_historyFile = fullPath;
}

QString TfrmLoadHTML::text() const
{
    return m_urlEdit->currentText();
}

void TfrmLoadHTML::showEvent(QShowEvent* event)
{
    loadHistory();
    QDialog::showEvent(event);
}

void TfrmLoadHTML::btnLoadClick()
{
    loadHistory();
    // HistoryList refuses a text equal to an entry but for case.
    if (m_history.add(text()))
        fillEntries();
    done(int(ModalResult::Ok));
}

void TfrmLoadHTML::reject()
{
    done(int(ModalResult::Cancel));
}

void TfrmLoadHTML::done(int result)
{
    // Load first if the window never showed: writing the bare in-memory list
    // would wipe the entries already in the file.
    loadHistory();
    if (!m_historyFile.isEmpty()) {
        const QString failure = m_history.save(m_historyFile);
        // Losing the drop-down history is not worth interrupting the user for.
        if (!failure.isEmpty())
            qWarning().noquote() << "History file not written:" << m_historyFile << failure;
    }
    QDialog::done(result);
}

void TfrmLoadHTML::loadHistory()
{
    if (m_historyLoaded)
        return;
    m_historyLoaded = true;
    if (m_historyFile.isEmpty() || !QFile::exists(m_historyFile))
        return;
    m_history = HistoryList::load(m_historyFile);
    fillEntries();
}

void TfrmLoadHTML::fillEntries()
{
    // Refilling an editable combo box replaces its text with the first entry.
    const QString typed = m_urlEdit->currentText();
    m_urlEdit->clear();
    m_urlEdit->addItems(m_history.entries());
    m_urlEdit->setCurrentIndex(-1);
    m_urlEdit->setEditText(typed);
}

} // namespace cloakly
