#include "myswitch.h"

#include "picturefile.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTransform>

namespace CustomControls {

const QList<SwitchModel> &switchModels()
{
    static const QList<SwitchModel> models = {
            {{":/switches/img_sw_off", ":/switches/img_sw_on"}, {}},
            {{":/switches/img_sw1_2_on2", ":/switches/img_sw1_2_on1"},
             {QRect(QPoint(0, 20), QPoint(31, 31)), QRect(QPoint(0, 0), QPoint(31, 11))}},
            {{":/switches/img_sw1_3_on3", ":/switches/img_sw1_3_on2", ":/switches/img_sw1_3_on1"},
             {QRect(QPoint(0, 22), QPoint(31, 31)), QRect(QPoint(0, 11), QPoint(31, 21)),
              QRect(QPoint(0, 0), QPoint(31, 9))}},
            {{":/switches/img_sw1_4_on4", ":/switches/img_sw1_4_on3", ":/switches/img_sw1_4_on2",
              ":/switches/img_sw1_4_on1"},
             {QRect(QPoint(17, 34), QPoint(35, 49)), QRect(QPoint(0, 25), QPoint(16, 44)),
              QRect(QPoint(0, 5), QPoint(16, 24)), QRect(QPoint(17, 0), QPoint(35, 15))}},
            {{":/switches/img_signal_0", ":/switches/img_signal_1"}, {}},
            {{":/switches/switch_on_0", ":/switches/switch_on_1"}, {}},
            {{":/switches/switch_on_1", ":/switches/switch_on_0"}, {}},
            {{":/switches/img_buffer_left", ":/switches/img_buffer_right"}, {}},
            {{":/switches/img_btn_off", ":/switches/img_btn_on"}, {}},
            {{":/switches/img_btn_off", ":/switches/img_btn_on_red"}, {}},
            {{":/leds/img_led_gray", ":/leds/img_led_red"}, {}},
            {{":/leds/img_led_gray", ":/leds/img_led_green"}, {}},
            {{":/leds/img_led_gray", ":/leds/img_led_green", ":/leds/img_led_red"}, {}},
    };
    return models;
}

MySwitch::MySwitch(QWidget *parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(true);
    updateOpaquePainting();
}

void MySwitch::setAutoFillBackground(bool enabled)
{
    QLabel::setAutoFillBackground(enabled);
    updateOpaquePainting();
}

bool MySwitch::event(QEvent *event)
{
    const bool handled = QLabel::event(event);
    // the style decides on polishing whether it draws a background of its own
    if (event->type() == QEvent::Polish)
        updateOpaquePainting();
    return handled;
}

void MySwitch::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
        updateOpaquePainting();
}

// The background fill and the picture are painted with one painter: a painter of its own for the
// fill cost the traffic LEDs a good part of every blink. Only a plain opaque fill is painted this
// way; a background the style draws, or one that lets the parent show through, is left to Qt.
void MySwitch::updateOpaquePainting()
{
    setAttribute(Qt::WA_OpaquePaintEvent,
                 autoFillBackground() && !testAttribute(Qt::WA_StyledBackground) &&
                         palette().brush(backgroundRole()).isOpaque());
}

void MySwitch::addState(const QString &name, const QString &image, int value)
{
    State state;
    state.value = value == -1 ? int(m_states.size()) : value;
    state.name = name;
    state.image = image;
    m_states.append(state);
}

void MySwitch::addStates(const QStringList &items)
{
    for (const QString &item : items) {
        const QStringList parts = item.split('=');
        addState(parts.value(0), parts.value(1));
    }
}

void MySwitch::setModel(int model)
{
    const QList<SwitchModel> &models = switchModels();
    if (model < 0 || model >= models.size())
        return;
    m_currentIndex = 0;
    m_states.clear();
    const SwitchModel &row = models.at(model);
    for (int i = 0; i < row.images.size(); ++i)
        addState(QString(), row.images.at(i), i);
    for (int i = 0; i < row.rects.size(); ++i)
        setStateRect(i, row.rects.at(i));
    m_model = model;
    update();
}

void MySwitch::setStateRect(int index, const QRect &rect)
{
    if (index >= 0 && index < m_states.size())
        m_states[index].rect = rect;
}

bool MySwitch::setCurrentIndex(int index)
{
    if (index == m_currentIndex || index < 0 || index >= m_states.size())
        return false;
    m_currentIndex = index;
    // Painted with the next frame: the traffic LEDs change many times a second, and a repaint
    // on the spot cost each change a whole paint of the status bar.
    update();
    emit signal_StateChanged(m_states.at(index).value);
    return true;
}

MySwitch::State MySwitch::state(int index) const
{
    return m_states.value(index);
}

int MySwitch::currentState() const
{
    if (m_currentIndex < 0 || m_currentIndex >= m_states.size())
        return 0;
    return m_states.at(m_currentIndex).value;
}

bool MySwitch::isCurrentStateName(const QString &name) const
{
    if (m_currentIndex < 0 || m_currentIndex >= m_states.size())
        return false;
    return m_states.at(m_currentIndex).name == name;
}

void MySwitch::setCurrentState(qint32 state)
{
    for (int i = 0; i < m_states.size(); ++i) {
        if (m_states.at(i).value == state)
            setCurrentIndex(i);
    }
}

void MySwitch::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    setCursor(readOnly ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void MySwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (testAttribute(Qt::WA_OpaquePaintEvent))
        painter.fillRect(rect(), palette().brush(backgroundRole()));
    if (m_currentIndex < 0 || m_currentIndex >= m_states.size())
        return;
    const QString &image = m_states.at(m_currentIndex).image;
    // a picture shown as it is, as the LEDs show theirs, is found by its name alone
    const bool plain = m_angle == 0 && !m_mirroredX && !m_mirroredY;
    const QString key = plain ? image
                              : QStringLiteral("|%1|%2|%3%4")
                                        .arg(image)
                                        .arg(m_angle)
                                        .arg(int(m_mirroredX))
                                        .arg(int(m_mirroredY));
    auto cached = m_pictures.find(key);
    if (cached == m_pictures.end()) {
        QPixmap picture = loadPicture(image);
        picture = picture.transformed(QTransform().rotate(m_angle), Qt::FastTransformation);
        picture =
                picture.transformed(QTransform().scale(m_mirroredX ? -1 : 1, m_mirroredY ? -1 : 1),
                                    Qt::FastTransformation);
        // a switch turned or mirrored again and again keeps only what it shows now
        if (m_pictures.size() > 2 * m_states.size())
            m_pictures.clear();
        cached = m_pictures.insert(key, picture);
    }
    const QPixmap &picture = cached.value();
    if (picture.isNull())
        return;
    painter.drawPixmap(rect(), picture);
}

void MySwitch::mousePressEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && !m_readOnly)
        clickAt(event->position().toPoint());
}

void MySwitch::clickAt(const QPoint &position)
{
    if (m_states.isEmpty())
        return;
    const QSize pictureSize = loadPicture(m_states.value(m_currentIndex).image).size();
    const int W = pictureSize.width();
    const int H = pictureSize.height();
    // a widget without area maps every click to the picture's corner instead of dividing by zero
    int x = width() > 0 ? int(double(position.x()) * W / width()) : 0;
    int y = height() > 0 ? int(double(position.y()) * H / height()) : 0;
    if (m_mirroredX)
        x = W - x;
    if (m_mirroredY)
        y = H - y;

    int target = -1;
    for (int i = 0; i < m_states.size(); ++i) {
        const QRect &hit = m_states.at(i).rect;
        if (!hit.isValid())
            break;
        if (hit.contains(x, y)) {
            target = i;
            break;
        }
    }
    if (target < 0)
        target = (m_currentIndex + 1) % int(m_states.size());
    setCurrentIndex(target);
    emit signal_clicked();
}

} // namespace CustomControls
