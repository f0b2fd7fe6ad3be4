/*
 * Keeps the log's rows in a deque and tells the views about changes in batches. append() and
 * dropOldest() only move the counters m_shown and m_dropped, whose sum stays what the views last
 * heard, until flush() announces the difference.
 */
#include "loglistmodel.h"

LogListModel::LogListModel(QObject *parent) : QAbstractListModel(parent) { }

LogListModel::~LogListModel() = default;

int LogListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_dropped + m_shown;
}

QVariant LogListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    const int row = rowOfView(index.row());
    if (row < 0 || row >= m_shown)
        return QVariant();
    return m_rows[size_t(row)];
}

QString LogListModel::text(int row) const
{
    return row >= 0 && row < count() ? m_rows[size_t(row)] : QString();
}

void LogListModel::append(const QString &html)
{
    if (count() >= m_maxRows)
        dropOldest();
    m_rows.push_back(html);
}

void LogListModel::dropOldest()
{
    // With no row shown, the one dropped was still waiting; the views never counted it.
    m_rows.pop_front();
    // a row the views count stays counted, empty, until the next flush removes it
    if (m_shown > 0) {
        --m_shown;
        ++m_dropped;
    }
}

void LogListModel::setMaxRows(int rows)
{
    m_maxRows = qMax(1, rows);
    while (count() > m_maxRows)
        dropOldest();
}

// With a limit of 5 and 5 rows shown, two appends leave 2 dropped, 3 shown and 2 waiting. The
// flush removes view rows 0 to 1, then inserts 3 to 4.
bool LogListModel::flush()
{
    if (m_dropped == 0 && waiting() == 0)
        return false;
    if (m_dropped > 0) {
        beginRemoveRows(QModelIndex(), 0, m_dropped - 1);
        m_dropped = 0;
        endRemoveRows();
    }
    if (waiting() > 0) {
        beginInsertRows(QModelIndex(), m_shown, count() - 1);
        m_shown = count();
        endInsertRows();
    }
    return true;
}

void LogListModel::clear()
{
    beginResetModel();
    // swapped out so the deque gives its blocks back
    std::deque<QString>().swap(m_rows);
    m_shown = 0;
    m_dropped = 0;
    endResetModel();
}
