#include "loglist.h"

#include "htmltextitemdelegate.h"
#include "loglistmodel.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <QScrollBar>

LogList::LogList(QWidget *parent) : QListView(parent)
{
    m_model = new LogListModel(this);
    m_delegate = new CustomControls::HtmlTextItemDelegate(this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    // one row height for all: the view never measures rows one by one
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    m_delegate->setItemSize(QSize(viewport()->width(), fontMetrics().height() + 4));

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

void LogList::flush()
{
    m_flushTimer.stop();
    if (!m_model->flush())
        return;
    const QModelIndex last = m_model->index(m_model->rowCount() - 1, 0);
    setCurrentIndex(last);
    scrollTo(last, QAbstractItemView::PositionAtBottom);
}

void LogList::clear()
{
    m_flushTimer.stop();
    m_model->clear();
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
    return current.isValid() ? current.row() : -1;
}

void LogList::selectRow(int row)
{
    if (row >= m_model->rowCount() && row < m_model->count())
        flush();
    setCurrentIndex(m_model->index(row, 0));
}

void LogList::resizeEvent(QResizeEvent *event)
{
    m_delegate->setItemSize(QSize(viewport()->width(), m_delegate->itemSize().height()));
    QListView::resizeEvent(event);
}

void LogList::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    if (m_model->waiting() > 0)
        m_flushTimer.start();
}
