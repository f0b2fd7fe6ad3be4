#include "loglist.h"

#include "htmltextitemdelegate.h"
#include "loglistmodel.h"

#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>

namespace {

// A little room beyond the text's own margin, so its last letter never sits on the edge.
constexpr int RowEndMargin = 2;

} // namespace

LogList::LogList(QWidget *parent) : QListView(parent)
{
    m_model = new LogListModel(this);
    m_delegate = new CustomControls::HtmlTextItemDelegate(this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    // one row size for all: the view never measures rows one by one
    setUniformItemSizes(true);
    // the vertical bar is always there, as in a terminal: one that came and went would change
    // the rows' width and, with it, the horizontal bar under the user's eyes
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    m_delegate->setItemSize(QSize(viewport()->width(), fontMetrics().height() + 4));
    fitHorizontalStep();

    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(FlushIntervalMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &LogList::flush);
}

LogList::~LogList() = default;

void LogList::appendRow(const QString &html)
{
    m_model->append(html);
    if (!m_flushTimer.isActive() && isVisible())
        m_flushTimer.start();
}

bool LogList::atBottom() const
{
    const QScrollBar *bar = verticalScrollBar();
    return bar->value() >= bar->maximum();
}

bool LogList::isFollowing() const
{
    return atBottom() && !selectionModel()->hasSelection();
}

void LogList::flush()
{
    m_flushTimer.stop();
    // decided before the rows go in: they move the bottom away from where the user is
    const bool follow = isFollowing();
    const int dropped = m_model->droppedRows();
    const int place = verticalScrollBar()->value();
    // A row the user picked that has been pushed out leaves nothing picked: the view would pick
    // the oldest row left instead, a line the user never chose, and stop following for good.
    const QModelIndex current = currentIndex();
    if (current.isValid() && m_model->rowOfView(current.row()) < 0)
        selectionModel()->clear();
    if (!m_model->flush())
        return;
    // the new rows are laid out now, not at the view's next pass: until then the scroll range
    // would end above them, and a user (or anything else) moving to that bottom would stop
    // short of it and no longer be following
    executeDelayedItemsLayout();
    if (follow) {
        followNewest();
    } else if (dropped > 0) {
        // the rows in view move up by the rows gone above them: the view goes with them, so the
        // lines the user reads stay where they are
        verticalScrollBar()->setValue(qMax(0, place - dropped * m_delegate->itemSize().height()));
    }
}

void LogList::followNewest()
{
    // current without being selected, so the next batch still finds the list following
    selectionModel()->setCurrentIndex(m_model->index(m_model->rowCount() - 1, 0),
                                      QItemSelectionModel::NoUpdate);
    scrollToBottom();
}

void LogList::clear()
{
    m_flushTimer.stop();
    m_model->clear();
    m_delegate->resetWidestText();
    fitRowWidth();
}

int LogList::rowCount() const
{
    return m_model->count();
}

QString LogList::rowText(int row) const
{
    return m_model->text(row);
}

int LogList::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? m_model->rowOfView(current.row()) : -1;
}

void LogList::selectRow(int row)
{
    // rows kept and rows the view counts are the same once it is up to date
    if (m_model->waiting() > 0 || m_model->droppedRows() > 0)
        flush();
    const QModelIndex index = m_model->index(row, 0);
    if (!index.isValid())
        clearSelection();
    setCurrentIndex(index);
}

void LogList::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && selectionModel()->hasSelection()) {
        clearSelection();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void LogList::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    // a row painted wider than the rows are widens them all, after this paint has ended
    if (!m_widthPending &&
        m_delegate->widestText() + RowEndMargin > m_delegate->itemSize().width()) {
        m_widthPending = true;
        QMetaObject::invokeMethod(this, &LogList::fitRowWidth, Qt::QueuedConnection);
    }
}

void LogList::fitRowWidth()
{
    m_widthPending = false;
    const int width = qMax(viewport()->width(), m_delegate->widestText() + RowEndMargin);
    const QSize size(width, m_delegate->itemSize().height());
    if (size == m_delegate->itemSize())
        return;
    // a horizontal scroll bar that comes with wider rows takes a row's height from the view
    const bool follow = isFollowing();
    m_delegate->setItemSize(size);
    // the view keeps one size for all rows until told they changed
    emit m_delegate->sizeHintChanged(QModelIndex());
    if (follow && m_model->rowCount() > 0)
        followNewest();
}

void LogList::resizeEvent(QResizeEvent *event)
{
    const bool follow = isFollowing();
    QListView::resizeEvent(event);
    fitRowWidth();
    if (follow && m_model->rowCount() > 0)
        followNewest();
}

void LogList::fitHorizontalStep()
{
    // The view would step sideways by a whole row, which is as wide as the widest line: one
    // click on the arrow would jump to the end of every line. A step is a character (a wheel
    // notch, the usual three).
    horizontalScrollBar()->setSingleStep(qMax(1, fontMetrics().averageCharWidth()));
}

void LogList::changeEvent(QEvent *event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitHorizontalStep();
}

void LogList::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    if (m_model->waiting() > 0)
        m_flushTimer.start();
}
