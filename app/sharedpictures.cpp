// The icon engine behind the shared pictures. Qt picks an icon engine by the file's suffix when
// an icon is made from a file name, which is how a style sheet's "image: url(...)" makes its
// picture; registering this engine for "png" is the one place where the decoding can be shared.
// It draws exactly as Qt's own pixmap engine draws a single picture: at its size when it fits,
// else scaled down smoothly keeping its proportions, with the style's look for the disabled and
// selected modes.
#define QT_STATICPLUGIN
#include "sharedpictures.h"

#include "picturefile.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QIconEngine>
#include <QIconEnginePlugin>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QtPlugin>

#include <memory>

namespace {

QString pictureKey(const QString &fileName)
{
    return fileName.startsWith(QLatin1Char(':')) ? fileName
                                                  : QFileInfo(fileName).absoluteFilePath();
}

QHash<QString, QPixmap> &decodedPictures()
{
    static QHash<QString, QPixmap> pictures;
    return pictures;
}

// The picture of a file, decoded on the first call for it.
QPixmap sharedPicture(const QString &key)
{
    QHash<QString, QPixmap> &pictures = decodedPictures();
    const auto found = pictures.constFind(key);
    if (found != pictures.constEnd())
        return *found;
    const QPixmap picture = QPixmap::fromImage(CustomControls::readPicture(key));
    pictures.insert(key, picture);
    return picture;
}

class SharedPictureEngine : public QIconEngine
{
public:
    explicit SharedPictureEngine(const QString &fileName)
        : m_key(fileName.isEmpty() ? QString() : pictureKey(fileName))
    {
        // only the header is read here; the picture waits for its first paint
        if (!m_key.isEmpty())
            m_size = CustomControls::pictureSize(m_key);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
               QIcon::State state) override
    {
        if (m_other) {
            m_other->paint(painter, rect, Qt::AlignCenter, mode, state);
            return;
        }
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio()
                                              : qApp->devicePixelRatio();
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        if (m_other)
            return m_other->actualSize(size, mode, state);
        return fitted(m_size, size);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        if (m_other)
            return m_other->pixmap(size / scale, scale, mode, state);
        if (!m_size.isValid())
            return QPixmap();
        const QPixmap picture = sharedPicture(m_key);
        const QSize target = fitted(picture.size(), size);
        const bool generated = mode == QIcon::Disabled || mode == QIcon::Selected;
        if (target == picture.size() && !generated)
            return picture;
        const QString cacheKey = QStringLiteral("marovik_picture_%1_%2x%3_%4_%5")
                                         .arg(m_key)
                                         .arg(target.width())
                                         .arg(target.height())
                                         .arg(int(mode))
                                         .arg(QGuiApplication::palette().cacheKey());
        QPixmap result;
        if (QPixmapCache::find(cacheKey, &result))
            return result;
        result = picture.size() == target
                ? picture
                : picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (generated) {
            QStyleOption option(0);
            option.palette = QGuiApplication::palette();
            const QPixmap styled = QApplication::style()->generatedIconPixmap(mode, result, &option);
            if (!styled.isNull())
                result = styled;
        }
        QPixmapCache::insert(cacheKey, result);
        return result;
    }

    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        otherIcon().addPixmap(pixmap, mode, state);
    }

    void addFile(const QString &fileName, const QSize &size, QIcon::Mode mode,
                 QIcon::State state) override
    {
        // the file this engine was made for may be handed to it once more
        if (!m_other && pictureKey(fileName) == m_key && !size.isValid() &&
            mode == QIcon::Normal && state == QIcon::Off)
            return;
        // Qt's engine would ask every image plugin about the file; a PNG of the size given is the
        // same to it as its picture
        const QPixmap picture = CustomControls::loadPicture(fileName);
        if (!picture.isNull() && (!size.isValid() || size == picture.size()))
            otherIcon().addPixmap(picture, mode, state);
        else
            otherIcon().addFile(fileName, size, mode, state);
    }

    QString key() const override { return QStringLiteral("SharedPictureEngine"); }

    QIconEngine *clone() const override { return new SharedPictureEngine(*this); }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        if (m_other)
            return m_other->availableSizes(mode, state);
        if (mode == QIcon::Normal && state == QIcon::Off && m_size.isValid())
            return {m_size};
        return {};
    }

    bool isNull() override { return m_other ? m_other->isNull() : !m_size.isValid(); }

private:
    SharedPictureEngine(const SharedPictureEngine &other)
        : QIconEngine(other), m_key(other.m_key), m_size(other.m_size)
    {
        if (other.m_other)
            m_other = std::make_unique<QIcon>(*other.m_other);
    }

    static QSize fitted(QSize picture, const QSize &room)
    {
        if (!picture.isNull() && (picture.width() > room.width() || picture.height() > room.height()))
            picture.scale(room, Qt::KeepAspectRatio);
        return picture;
    }

    // An icon of several pictures is rare here (a style sheet may name one per mode); Qt's own
    // engine serves it, starting from the picture this engine holds.
    QIcon &otherIcon()
    {
        if (!m_other) {
            m_other = std::make_unique<QIcon>();
            if (m_size.isValid())
                m_other->addPixmap(sharedPicture(m_key), QIcon::Normal, QIcon::Off);
        }
        return *m_other;
    }

    QString m_key;
    QSize m_size;
    std::unique_ptr<QIcon> m_other;
};

class SharedPictureEnginePlugin : public QIconEnginePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QIconEngineFactoryInterface_iid FILE "sharedpictures.json")
public:
    QIconEngine *create(const QString &fileName) override
    {
        return new SharedPictureEngine(fileName);
    }
};

} // namespace

#include "sharedpictures.moc"

void SharedPictures::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    qRegisterStaticPluginFunction(qt_static_plugin_SharedPictureEnginePlugin());
}

bool SharedPictures::isDecoded(const QString &fileName)
{
    return decodedPictures().contains(pictureKey(fileName));
}
