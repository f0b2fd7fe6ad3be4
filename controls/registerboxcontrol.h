#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace CustomControls {

class CheckBox;
class LineEdit;

// One cell of the register panel: a caption and a check box (one-bit field) or an integer edit
// (wider field), optionally followed by a buddy label recomputed on every register change. The
// control carries the binding name; the row itself reads and writes nothing.
class RegisterBoxControl : public QWidget
{
    Q_OBJECT

public:
    enum Kind { CheckBoxKind = 0, LineEditKind = 1 };
    // computes the buddy label's text from the buddy template and the binding name
    using BuddyFormatter =
            std::function<QString(const QString &buddyTemplate, const QString &binding)>;

    // any kind but 0 and 1 gives a row without caption and control
    RegisterBoxControl(QWidget *parent, int kind);
    ~RegisterBoxControl() override;

    int kind() const { return m_kind; }
    void setCaption(const QString &text);
    QString caption() const;
    void setCaptionStyleSheet(const QString &sheet);
    QString captionStyleSheet() const;
    void setValue(int value);
    void setBinding(const QString &name);
    QString binding() const;
    // only the first call with a formatter takes effect
    void setBuddy(const QString &buddyTemplate, BuddyFormatter formatter);
    QString buddyText() const;
    bool hasBuddy() const { return m_buddyLabel != nullptr; }
    int totalWidth() const;

    CheckBox *checkBox() const { return m_checkBox; }
    LineEdit *lineEdit() const { return m_lineEdit; }
    QLabel *captionLabel() const { return m_captionLabel; }

public slots:
    void updateBuddy();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    BuddyFormatter m_formatter;
    int m_kind;
    QString m_buddyTemplate;
    CheckBox *m_checkBox = nullptr;
    QLabel *m_captionLabel = nullptr;
    LineEdit *m_lineEdit = nullptr;
    QLabel *m_buddyLabel = nullptr;
};

} // namespace CustomControls
