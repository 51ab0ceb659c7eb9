#include "ui/find_bar.h"

#include "core/find/row_finder.h"
#include "core/results/results_store.h"
#include "ui/results_selection.h"
#include "ui/results_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

namespace corvane {

FindBar::FindBar(ResultsStore& results, ResultsView& view, QWidget* parent)
    : QFrame(parent), m_results(results), m_view(view)
{
    setObjectName(QStringLiteral("findBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 1, 3, 1);
    layout->setSpacing(4);
    auto* label = new QLabel(QStringLiteral("Find:"), this);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("findField"));
    m_field->setToolTip(QStringLiteral("Selects the rows holding this text (any case); \"re:\" starts a regular "
                                       "expression. Enter: next, Shift+Enter: previous, Esc: close."));
    // What to do with the rows found, where it is read while finding.
    m_field->setPlaceholderText(QStringLiteral("Space ticks the rows found, Delete removes them"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("findStatus"));
    layout->addWidget(label);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_status);
    hide();
    // Enter is the bar's before the field sees it (the field would only
    // report it as finished editing).
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textChanged, this, &FindBar::findRows);
}

void FindBar::activate()
{
    show();
    raise();
    // The bar lies over the bottom of the list: the rows scroll clear of
    // it, and the match the bar is on is framed.
    QWidget* rows = m_view.viewport();
    const int rowsBottom = rows->height() + m_view.coveredBottom(); // with the bar open already
    m_view.setCoveredBottom(rowsBottom - rows->mapFrom(parentWidget(), geometry().topLeft()).y());
    m_view.setCurrentRowFramed(true);
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
    if (!m_field->text().isEmpty())
        findRows(m_field->text());
}

void FindBar::dismiss()
{
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    // The rows stay where they are; only the room under the bar comes back.
    m_view.setCoveredBottom(0);
    m_view.setCurrentRowFramed(false);
    if (hadFocus)
        m_view.setFocus(Qt::OtherFocusReason);
}

void FindBar::findRows(const QString& query)
{
    m_results.flushPendingRows();
    const int rows = m_results.rowCount();
    const RowMatches found = corvane::findRows(m_results, query, rows);
    m_matches = found.rows;
    m_matchIndex = m_matches.empty() ? -1 : 0;
    ResultsSelection& selection = *m_view.rowSelection();
    if (!found.valid) {
        selection.selectFoundRows({});
        m_status->setText(QStringLiteral("invalid expression"));
        showNoMatch(true);
        return;
    }
    if (query.isEmpty()) {
        m_status->clear();
        showNoMatch(false);
        return;
    }
    showNoMatch(m_matches.empty());
    selection.selectFoundRows(m_matches);
    m_status->setText(QStringLiteral("%1 of %2 rows").arg(m_matches.size()).arg(rows));
    if (m_matchIndex >= 0)
        goToMatch(0);
}

void FindBar::goToMatch(int step)
{
    if (m_matches.empty())
        return;
    const int n = static_cast<int>(m_matches.size());
    m_matchIndex = ((m_matchIndex + step) % n + n) % n;
    const int row = m_matches[static_cast<size_t>(m_matchIndex)];
    if (row >= m_results.rowCount())
        return;
    const QModelIndex index = m_results.index(row);
    m_view.selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    m_view.scrollTo(index);
}

int FindBar::currentMatchRow() const
{
    if (m_matchIndex < 0 || m_matchIndex >= static_cast<int>(m_matches.size()))
        return -1;
    return m_matches[static_cast<size_t>(m_matchIndex)];
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            goToMatch(e->modifiers().testFlag(Qt::ShiftModifier) ? -1 : 1);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void FindBar::showNoMatch(bool none)
{
    // As find bars do: a query that finds nothing turns the field red.
    if (none == m_showsNoMatch)
        return;
    m_showsNoMatch = none;
    if (!none) {
        m_field->setPalette(QPalette()); // the window's colours again
        return;
    }
    QPalette colours = m_field->palette();
    colours.setColor(QPalette::Base, QColor(0xfa, 0xd4, 0xd4));
    colours.setColor(QPalette::Text, QColor(0x9c, 0x00, 0x06));
    m_field->setPalette(colours);
}

} // namespace corvane
