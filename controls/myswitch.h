#pragma once

#include <QHash>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStringList>

namespace CustomControls {

// One predefined switch: a picture per state and, for selectors, the hit rectangle of each state
// in picture coordinates.
struct SwitchModel
{
    QStringList images;
    QList<QRect> rects;
};

// The thirteen predefined models, rows 0 to 12.
const QList<SwitchModel> &switchModels();

// A label that shows one picture out of an ordered list of states; a click inside a state's hit
// rectangle selects that state, any other click the next one in turn.
class MySwitch : public QLabel
{
    Q_OBJECT

public:
    struct State
    {
        qint32 value = 0;
        QString name;
        QString image;
        // the default QRect means the state has no hit rectangle
        QRect rect;
    };

    explicit MySwitch(QWidget *parent = nullptr);

    // value -1 stands for the state's position
    void addState(const QString &name, const QString &image, int value = -1);
    // each item is "name=image"
    void addStates(const QStringList &items);
    // a number outside the model table changes nothing
    void setModel(int model);
    void setStateRect(int index, const QRect &rect);
    bool setCurrentIndex(int index);
    int currentIndex() const { return m_currentIndex; }
    int stateCount() const { return int(m_states.size()); }
    State state(int index) const;
    // 0 for a switch without states
    int currentState() const;
    bool isCurrentStateName(const QString &name) const;
    void reset() { m_currentIndex = 0; }

    // the switch paints its own fill when it can (see updateOpaquePainting), so it must hear of
    // a change
    void setAutoFillBackground(bool enabled);

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    void setAngle(double angle) { m_angle = angle; }
    double angle() const { return m_angle; }
    void setMirroredX(bool mirrored) { m_mirroredX = mirrored; }
    bool mirroredX() const { return m_mirroredX; }
    void setMirroredY(bool mirrored) { m_mirroredY = mirrored; }
    bool mirroredY() const { return m_mirroredY; }
    // -1 until a model is loaded
    int model() const { return m_model; }
    QString &name() { return m_name; }

signals:
    void signal_StateChanged(qint32 value);
    void signal_clicked();

public slots:
    void setCurrentState(qint32 state);

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void clickAt(const QPoint &position);

private:
    void updateOpaquePainting();

    QString m_name;
    bool m_readOnly = false;
    bool m_mirroredX = false;
    bool m_mirroredY = false;
    double m_angle = 0;
    int m_currentIndex = 0;
    int m_model = -1;
    QList<State> m_states;
    // the pictures painted so far, turned and mirrored, by what they were made from: the indicator
    // LEDs change state several times a second, and loading a picture by name asks the file system
    QHash<QString, QPixmap> m_pictures;
};

} // namespace CustomControls
