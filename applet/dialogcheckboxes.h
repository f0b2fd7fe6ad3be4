#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QAbstractButton;
class QDialogButtonBox;
class QListWidget;
class QListWidgetItem;
class QVBoxLayout;

// A modal choice among texts: mode 0 check boxes (any number, with "All On" and "All Off"),
// mode 1 radio buttons (exactly one), mode 2 push buttons (none ticked as such). An item may end
// in "=1" or "=0" to set its first state. Callers outside the shell reach it through
// Prompter::chooseItems, so tests never wait on it.
class DialogCheckBoxes : public QDialog
{
    Q_OBJECT

public:
    enum Mode { CheckBoxes = 0, RadioButtons = 1, PushButtons = 2 };

    explicit DialogCheckBoxes(int mode, QWidget *parent = nullptr);
    ~DialogCheckBoxes() override;

    // Appends one row per item; rows added before stay.
    void setItems(const QStringList &items);
    // Empties texts, then appends every ticked text in item order; returns how many.
    int checkedTexts(QStringList &texts) const;
    // Appends the ticked indexes without emptying indexes first; returns its new length.
    int checkedIndexes(QList<int> &indexes) const;
    // Adds widget below the button box.
    void addWidget(QWidget *widget);

    int mode() const { return m_mode; }
    int count() const { return int(m_buttons.size()); }
    QAbstractButton *button(int index) const { return m_buttons.value(index); }
    QDialogButtonBox *buttonBox() const { return m_buttonBox; }

private slots:
    void slot_SetAllOn();
    void slot_SetAllOff();

private:
    void setAll(bool on);

    int m_mode;
    QListWidget *m_list = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QList<QListWidgetItem *> m_items;
    QList<QAbstractButton *> m_buttons;
    QDialogButtonBox *m_buttonBox = nullptr;
};
