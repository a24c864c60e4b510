/*
 * Builds one dialog that holds every special notice as a page of a stacked widget. Each page comes
 * from a table entry: a bold headline, an explanation, up to three numbered reasons and an
 * optional question. setPage shows a page by its object name and fixes the stack's height to that
 * page's wrapped text. ShowSpecialMessage builds the dialog, picks the page and runs it modally
 * through UserPrompts. It returns whether Yes was pressed, together with the state of the "don't
 * show" box. Every other way of closing the dialog ends as No through the reject override.
 */
#include "core/ui/NoticeDialog.h"

#include "core/UserPrompts.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <array>

namespace cloakly {

namespace {

// One notice as data. Its name becomes the page's objectName, which findPage, setPage and
// ShowSpecialMessage look it up by.
struct MessagePage {
    const char* name;
    const char* headline;
    const char* explanation;
    // The first nullptr ends the list, and the pages after the two analysis pages have no reasons
    // at all.
    std::array<const char*, 3> reasons; // numbered list after the explanation; nullptr ends it
    const char* question;               // after the reasons; may be nullptr
};

// The explanation shared by both analysis failure pages; their numbered reasons follow it.
const char* const ReasonsIntro = "Problem may be caused by following reasons :";

// The table's order is the stack's order of pages, and the first entry is the page shown after
// construction.
constexpr MessagePage Pages[] = {
    {"OverCloaklyPage",
     "All proxies in your analyze list are looking OFF!",
     ReasonsIntro,
     {"You connect to the internet over LAN proxy!",
      "Your ISP may block inbound traffic on certain ports!",
      "A firewall (running on your computer) may blocking inbound traffic to Cloakly Web Server!"},
     "Do you want to repeat this analyze over Kestrune web server?"},
    {"OverKestrunePage",
     "All proxies in your analyze list are looking OFF!",
     ReasonsIntro,
     {"Your connection may be too slow!", "Your ISP may block inbound traffic on certain ports!",
      nullptr},
     "Do you want to repeat this analyze over Cloakly web server?"},
    {"DetectBrowser",
     "Do you want to configure your browser automatically?",
     "You have to configure your browser to make your connections through the Cloakly! If you "
     "want to configure your browser proxy settings automatically, Cloakly needs to know your "
     "browser type. Please press Yes button to detect your browser type!",
     {nullptr, nullptr, nullptr},
     nullptr},
    {"TransparentProxy",
     "Selected proxy is TRANSPARENT! Do you want to continue anyway?",
     "Selected proxy is transparent! If you use this proxy when your are surfing, you will be "
     "visible on the net!",
     {nullptr, nullptr, nullptr},
     nullptr},
    {"OffProxy",
     "Selected proxy is looking OFF! Do you want to continue anyway?",
     "Selected proxy is looking off! If you use this proxy when your are surfing, you may not "
     "connect to web server that you want to go!",
     {nullptr, nullptr, nullptr},
     nullptr},
    {"UnCheckedProxy",
     "Selected proxy is unchecked! Do you want to continue anyway?",
     "Selected proxy is unchecked! It can be off or transparent. If you use this proxy when you "
     "are surfing, you may not connect to web server or you may be visible on the net!",
     {nullptr, nullptr, nullptr},
     nullptr},
    {"IPHideWarning",
     "Important Information About Java/ActiveX Applets!",
     "Some web pages run Java or ActiveX applets. These applets do not use the proxy settings "
     "of your browser: they connect to the web server directly and can show your real IP "
     "address even while you surf over an anonymous proxy! To stay hidden, disable them.\n\n"
     "Internet Explorer: open Internet Options, select the Security tab, press Custom Level "
     "and disable Java and the ActiveX controls.\n"
     "Netscape: open Preferences, select the Advanced page and untick Enable Java.",
     {nullptr, nullptr, nullptr},
     nullptr},
};

// Compares the name exactly against each entry in order. It returns nullptr when nothing matches,
// which makes hasPage and setPage fail.
const MessagePage* findPage(const QString& name)
{
    for (const MessagePage& page : Pages) {
        if (name == QLatin1String(page.name))
            return &page;
    }
    return nullptr;
}

QLabel* wrappedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text, so characters such as < and & appear as written and are never read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QWidget* buildPage(const MessagePage& message)
{
    // Created without a parent; addWidget in the constructor places the page in the stack, which
    // then owns it.
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(message.name));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);

    QLabel* headline = wrappedLabel(QLatin1String(message.headline), page);
    headline->setObjectName(QStringLiteral("lblHeadline"));
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    layout->addWidget(headline);
    layout->addSpacing(6);

    QLabel* explanation = wrappedLabel(QLatin1String(message.explanation), page);
    explanation->setObjectName(QStringLiteral("lblExplanation"));
    layout->addWidget(explanation);

    // For example, OverKestrunePage has two reasons followed by nullptr. It gets "1. Your
    // connection may be too slow!" as lblReason1 and the ISP line as lblReason2, and then the loop
    // stops.
    int number = 0;
    for (const char* reason : message.reasons) {
        if (!reason)
            break;
        ++number;
        QLabel* line = wrappedLabel(
            QString(QString::number(number) + QStringLiteral(". ") + QLatin1String(reason)), page);
        line->setObjectName(QString(QStringLiteral("lblReason") + QString::number(number)));
        // Indented so the numbered reasons stand apart from the explanation above them.
        line->setIndent(12);
        layout->addWidget(line);
    }
    // Only the two analysis pages have a question. It follows a 6 px gap.
    if (message.question) {
        layout->addSpacing(6);
        QLabel* question = wrappedLabel(QLatin1String(message.question), page);
        question->setObjectName(QStringLiteral("lblQuestion"));
        layout->addWidget(question);
    }
    // The stretch takes any spare height, keeping the labels packed at the top.
    layout->addStretch();
    return page;
}

} // namespace

TfrmSpecialMessage::TfrmSpecialMessage(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmSpecialMessage"));
    setWindowTitle(QStringLiteral("Information"));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("imgInformation"));
    // The icon uses the style's message-box icon size, the same size a standard message box uses.
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this)
                        .pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop);

    m_notebook = new QStackedWidget(this);
    m_notebook->setObjectName(QStringLiteral("MessageNotebook"));
    // Wrapped labels need a fixed width to find their height.
    m_notebook->setFixedWidth(380);
    // The stack owns every page for the dialog's life; setPage only changes which one is current
    // and how tall the stack is.
    for (const MessagePage& page : Pages)
        m_notebook->addWidget(buildPage(page));
    // Shows the first table page, so the stack has a current page and a fixed height before any
    // caller picks one.
    setPage(QLatin1String(Pages[0].name));

    auto* btnYes = new QPushButton(QStringLiteral("Yes"), this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    // Yes is the default button, so Enter answers Yes.
    btnYes->setDefault(true);
    auto* btnNo = new QPushButton(QStringLiteral("No"), this);
    btnNo->setObjectName(QStringLiteral("btnNo"));
    m_cbDontShow = new QCheckBox(QStringLiteral("Dont show this message on next time!"), this);
    m_cbDontShow->setObjectName(QStringLiteral("cbDontShow"));

    // Yes ends the dialog with ModalResult::Yes. No goes through reject, which this class
    // overrides to give ModalResult::No.
    connect(btnYes, &QPushButton::clicked, this, [this] { done(int(ModalResult::Yes)); });
    connect(btnNo, &QPushButton::clicked, this, &TfrmSpecialMessage::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addSpacing(8);
    top->addWidget(m_notebook, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_cbDontShow);
    bottom->addStretch();
    bottom->addWidget(btnYes);
    bottom->addWidget(btnNo);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 12);
    layout->addLayout(top, 1);
    layout->addSpacing(10);
    layout->addLayout(bottom);
    // With a fixed-size constraint, the window follows the layout's size hint. It resizes each
    // time setPage changes the stack's height.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool TfrmSpecialMessage::hasPage(const QString& pageName)
{
    return findPage(pageName) != nullptr;
}

bool TfrmSpecialMessage::setPage(const QString& pageName)
{
    // An unknown name leaves the current page and the window's size as they were.
    if (!hasPage(pageName))
        return false;
    // Size the window to the page shown, not to the longest page.
    for (int i = 0; i < m_notebook->count(); ++i) {
        QWidget* page = m_notebook->widget(i);
        const bool shown = page->objectName() == pageName;
        // The stack's size hint leaves out pages whose policy is Ignored in both directions, so
        // only the page being shown counts.
        page->setSizePolicy(shown ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                            shown ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        if (shown) {
            m_notebook->setCurrentWidget(page);
            // A stacked layout ignores height-for-width, which leaves a gap
            // under wrapped text; take the page's real height at this width.
            m_notebook->setFixedHeight(page->heightForWidth(m_notebook->width()));
        }
    }
    return true;
}

QString TfrmSpecialMessage::currentPage() const
{
    // This is never null: the constructor adds every page and shows the first.
    return m_notebook->currentWidget()->objectName();
}

bool TfrmSpecialMessage::dontShow() const
{
    // Read after the dialog closes. The box's state is reported whichever button ended it.
    return m_cbDontShow->isChecked();
}

void TfrmSpecialMessage::reject()
{
    // QDialog sends Escape and the window's close button here, as well as the No button, so all of
    // them give ModalResult::No.
    done(int(ModalResult::No));
}

SpecialMessageAnswer ShowSpecialMessage(UserPrompts& prompts, const QString& page, QWidget* parent)
{
    // The dialog lives on the stack for this call only, so each notice gets a fresh one with the
    // box unchecked.
    TfrmSpecialMessage dialog(parent);
    if (!dialog.setPage(page)) {
        // A wrong name is a programming error; answering Yes to a notice nobody
        // saw would be worse than not asking.
        qWarning().noquote() << "No special message page named" << page;
        return {false, false};
    }
    // Only the Yes result counts as yes; any other value runModal returns is treated as No.
    const bool yes = prompts.runModal(dialog) == int(ModalResult::Yes);
    return {yes, dialog.dontShow()};
}

} // namespace cloakly
