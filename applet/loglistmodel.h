#pragma once

#include <QAbstractListModel>
#include <QString>

#include <deque>

// The log's rows, oldest first, at most maxRows() of them: like a terminal's scrollback, a new row
// past the limit pushes the oldest one out, so a log left running for days keeps a bounded
// memory. New rows wait at the end until flush() hands them to the views in one insertion, and
// the rows pushed out meanwhile leave the views in one removal at the same time, so a flood of
// lines costs two model changes per batch, not one per line, and dropping a row costs no more
// than keeping it.
class LogListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // The rows a log keeps by default.
    static constexpr int MaxRows = 100000;

    explicit LogListModel(QObject *parent = nullptr);
    ~LogListModel() override;

    // What the views see: the rows flushed so far, with those pushed out since the last flush
    // still counted at the top (they read as empty until the flush removes them).
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void append(const QString &html);
    // Hands the change to the views: the rows pushed out leave the top, then the waiting rows
    // join the end. False when nothing changed.
    bool flush();
    void clear();

    // The most rows kept; a lower limit pushes the oldest rows out at once (at least one row is
    // kept).
    int maxRows() const { return m_maxRows; }
    void setMaxRows(int rows);

    // Every row kept, waiting ones included.
    int count() const { return int(m_rows.size()); }
    int waiting() const { return count() - m_shown; }
    // Rows the views still count at the top that are no longer kept.
    int droppedRows() const { return m_dropped; }
    // Any row kept, waiting ones included; an empty text outside them.
    QString text(int row) const;
    // The row kept that a view's row stands for, or -1 for one already pushed out.
    int rowOfView(int viewRow) const { return viewRow >= m_dropped ? viewRow - m_dropped : -1; }

private:
    void dropOldest();

    std::deque<QString> m_rows;
    // how many of m_rows the views count
    int m_shown = 0;
    // rows pushed out that the views still count above m_shown
    int m_dropped = 0;
    int m_maxRows = MaxRows;
};
