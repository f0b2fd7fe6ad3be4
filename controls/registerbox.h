#pragma once

#include "registerboxcontrol.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <functional>

class QGroupBox;
class QGridLayout;
class Register;
class RegisterBit;

namespace CustomControls {

// A panel of coloured group boxes built from register definitions, one row per field: a check
// box for a one-bit field, an integer edit for a wider one, each bound by "REG[FIELD]" or, for a
// field split over banks, "REG[hi:lo]". Ctrl+F marks the rows whose field matches a text.
class RegisterBox : public QScrollArea
{
    Q_OBJECT

public:
    enum Option {
        Titles = 0x01,
        AlternateColors = 0x02,
        AbsoluteBitNumbers = 0x04,
        CheckableGroups = 0x08,
        ReverseFieldOrder = 0x10,
        HideUnderscoreFields = 0x20,
        StretchColumns = 0x40,
    };
    using BuddyFormatter = RegisterBoxControl::BuddyFormatter;
    explicit RegisterBox(QWidget *parent = nullptr);
    ~RegisterBox() override;

    void setOptions(int options) { m_options = options; }
    int options() const { return m_options; }
    // rows placed side by side in a group before a new grid line starts; at least 1
    void setColumns(int columns) { m_columns = qMax(1, columns); }
    int columns() const { return m_columns; }
    QString bankKey() const { return m_bankKey; }
    QString searchText() const { return m_searchText; }

    // one group box per value of the bits' "bank" attribute
    void buildByBank(Register *reg);
    // one group box per register, in list order
    void buildFromRegisters(const QList<Register *> &registers,
                            BuddyFormatter formatter = BuddyFormatter());
    void clearGroups();

    QGroupBox *groupBox(const QString &name) const { return m_groups.value(name); }
    // the keys of the groups, in ascending order
    QStringList groupKeys() const { return m_groups.keys(); }
    void setGroupChecked(const QString &name, bool checked);
    QStringList checkedGroups() const;
    // the register-list builder's group boxes in creation order
    QList<QGroupBox *> groupBoxes() const { return m_groupBoxList; }
    QGroupBox *groupBoxAt(int index) const { return m_groupBoxList.value(index); }
    // the rows of a group box in the order they were placed
    static QList<RegisterBoxControl *> rowsOf(const QGroupBox *box);
    void setContentWidth(int width);
    void setContentHeight(int height);

    // marks in red the captions of the register-list rows whose binding holds "[text", clears
    // the others; an empty or cancelled search clears all
    void markSearch(const QString &text, bool accepted);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Group
    {
        QGroupBox *box = nullptr;
        QGridLayout *grid = nullptr;
        int line = 0;
        int column = 0;
    };

    void startBuild();
    Group makeGroup(const QString &key, const QString &property, const QString &title,
                    const QString &colour, bool listed);
    QString alternatingColour() const;
    void addFieldRow(Group &group, Register *reg, const QList<RegisterBit *> &bits,
                     const QString &field, bool fromList, const BuddyFormatter &formatter);
    static QStringList listFields(Register *slice, bool reverse);

    QMap<QString, QGroupBox *> m_groups;
    QList<QGroupBox *> m_groupBoxList;
    // every box a build made, also those whose key a later box of the same build took over
    QList<QPointer<QGroupBox>> m_createdBoxes;
    int m_options = 0;
    QString m_bankKey = QStringLiteral("bank");
    int m_columns = 2;
    QString m_searchText;
    int m_groupCounter = 0;
};

} // namespace CustomControls
