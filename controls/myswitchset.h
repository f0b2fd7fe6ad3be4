#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace CustomControls {

class MySwitch;

// Couples image switches: when the user clicks one, the others follow the group rule.
class MySwitchSet : public QObject
{
    Q_OBJECT

public:
    enum Mode { Exclusive = 1, Follow = 2 };

    explicit MySwitchSet(int mode);
    // deletes the switches that still exist, each once
    ~MySwitchSet() override;

    // a null pointer is ignored
    void addSwitch(MySwitch *sw);
    // null outside the list, or when the switch was deleted elsewhere
    MySwitch *switchAt(int index) const;
    int count() const { return int(m_switches.size()); }
    int mode() const { return m_mode; }
    void setState(int index, int value);
    void setState(const QString &name, int value);

private slots:
    void slot_SwitchClick();

private:
    void applyRule(MySwitch *changed);

    int m_mode;
    // the switches' parent widgets own them too, so a switch may be gone before the set
    QList<QPointer<MySwitch>> m_switches;
};

} // namespace CustomControls
