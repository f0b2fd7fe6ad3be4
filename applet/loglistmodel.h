#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

// The log's rows, oldest first. New rows wait at the end until flush() hands them to the views in
// one insertion, so a flood of lines costs one model change per batch, not one per line.
class LogListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit LogListModel(QObject *parent = nullptr);
    ~LogListModel() override;

    // What the views see: the rows flushed so far.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void append(const QString &html);
    // Hands the waiting rows to the views; false when none waited.
    bool flush();
    void clear();

    // Every row, waiting ones included.
    int count() const { return int(m_rows.size()); }
    int waiting() const { return int(m_rows.size()) - m_shown; }
    // Any row, waiting ones included; an empty text outside the list.
    QString text(int row) const { return m_rows.value(row); }

private:
    QList<QString> m_rows;
    int m_shown = 0;
};
