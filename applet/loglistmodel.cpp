#include "loglistmodel.h"

LogListModel::LogListModel(QObject *parent) : QAbstractListModel(parent) { }

LogListModel::~LogListModel() = default;

int LogListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

QVariant LogListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_shown)
        return QVariant();
    return m_rows.at(index.row());
}

void LogListModel::append(const QString &html)
{
    m_rows.append(html);
}

bool LogListModel::flush()
{
    const int total = int(m_rows.size());
    if (total == m_shown)
        return false;
    beginInsertRows(QModelIndex(), m_shown, total - 1);
    m_shown = total;
    endInsertRows();
    return true;
}

void LogListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_rows.squeeze();
    m_shown = 0;
    endResetModel();
}
