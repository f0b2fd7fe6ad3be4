#pragma once

#include "checkbox.h"

#include <QList>
#include <QScrollArea>
#include <QString>

class QLabel;
class Register;

namespace CustomControls {

// A table of the bits of one or more registers: per bit a small numbered label and a check box
// bound to "REG[bit]", captioned with the bit's field name. Brief mode fills columns of
// BriefRows rows, full mode one wide column, bit-grid mode rows of ten bits.
class SuperBox : public QScrollArea
{
    Q_OBJECT

public:
    enum ViewMode { Brief = 0, Full = 1, BitGrid = 2 };

    // A row's check box: coloured by its bit's "color" attribute, marked orange by a search or by
    // a right click.
    class CheckBoxForSuperBox : public CheckBox
    {
    public:
        explicit CheckBoxForSuperBox(QWidget *parent = nullptr);
        ~CheckBoxForSuperBox() override;

        void setColor(const QString &color);
        QString color() const { return m_color; }
        void applyColor();
        void setMarked(bool on);
        bool isMarked() const { return m_marked; }

    protected:
        void mousePressEvent(QMouseEvent *event) override;
        void contextMenuEvent(QContextMenuEvent *event) override;

    private:
        QString m_color;
        bool m_marked = false;
    };

    explicit SuperBox(QWidget *parent = nullptr);
    ~SuperBox() override;

    // reads the layout settings and computes the layout for the rows there are now; nothing
    // moves until relayout()
    void setViewMode(int mode);
    int viewMode() const { return m_viewMode; }
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    int labelWidth() const { return m_labelWidth; }
    int boxWidth() const { return m_boxWidth; }

    void addRow(int group, const QString &binding, const QString &text, const QString &color,
                const QString &description);
    void insertRow(int group, const QString &binding, const QString &text, const QString &color,
                   const QString &description)
    {
        addRow(group, binding, text, color, description);
    }
    // one row per bit, bit 0 first, bound to "<name>[<bit>]"; then relayout()
    void addRegister(const QString &name, const Register *reg);
    void addRegister(const Register *reg);
    void relayout();

    int rowCount() const { return int(m_items.size()); }
    // null outside the rows
    CheckBoxForSuperBox *checkBox(int index) const;
    QLabel *rowLabel(int index) const;
    // the numbered labels at the left of the bit-grid rows
    QList<QLabel *> gridRowLabels() const { return m_rowLabels; }
    void unmarkAll();
    // how 0: caption contains text; how 1: binding equals text. Other rows keep their mark.
    void markMatching(int how, const QString &text);
    void clear();
    void clearRowLabels();

private:
    struct RowItem
    {
        QLabel *label;
        CheckBoxForSuperBox *box;
    };

    void placeRow(const RowItem &item, int x, int y, int labelWidth, int boxWidth);

    int m_viewMode = Brief;
    int m_columns = 1;
    int m_rows = 0;
    int m_labelWidth = 0;
    int m_boxWidth = 0;
    QList<QLabel *> m_rowLabels;
    QList<RowItem> m_items;
    QWidget *m_content;
};

} // namespace CustomControls
