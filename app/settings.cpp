#include "settings.h"

#include "appletshell.h"
#include "logtype.h"
#include "settingspath.h"
#include "ui_settings.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSettings>
#include <QShowEvent>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString listSeparator = QStringLiteral(", ");

// "General/_Path3" and "_Path3": one directory of the workspace list each
bool isPathKey(const QString &key)
{
    return key.section(QLatin1Char('/'), -1).startsWith(QLatin1String("_Path"));
}

// Why the INI text at path cannot be rewritten without losing part of it, or an empty text.
// QSettings drops what it does not understand when it writes a file back, so a damaged file is
// left alone rather than "repaired".
QString damageIn(const QString &path, const QSettings &file)
{
    int invalidTexts = 0;
    QFile raw(path);
    if (raw.exists()) {
        if (!raw.open(QIODevice::ReadOnly))
            return QStringLiteral("it cannot be read");
        const QByteArray bytes = raw.readAll();
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(bytes);
        if (utf8.hasError())
            return QStringLiteral("it is not UTF-8 text");
        int number = 0;
        for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
            ++number;
            const QString line = rawLine.trimmed();
            const auto control = std::find_if(line.cbegin(), line.cend(), [](QChar c) {
                return c.unicode() < 0x20 && c != QLatin1Char('\t');
            });
            if (control != line.cend())
                return QStringLiteral("line %1 holds a control character").arg(number);
            if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
                line.startsWith(QLatin1Char('#')))
                continue;
            if (line.startsWith(QLatin1Char('['))) {
                if (!line.endsWith(QLatin1Char(']')))
                    return QStringLiteral("line %1 is an unclosed section header").arg(number);
                continue;
            }
            const int equals = line.indexOf(QLatin1Char('='));
            if (equals <= 0)
                return QStringLiteral("line %1 is no key=value line").arg(number);
            if (line.mid(equals + 1).trimmed() == QLatin1String("@Invalid()"))
                ++invalidTexts;
        }
    }
    if (file.status() == QSettings::FormatError)
        return QStringLiteral("it is not in INI format");
    if (file.status() != QSettings::NoError)
        return QStringLiteral("it cannot be read");
    // a stored value of a type this program does not know reads as no value at all
    int invalidValues = 0;
    for (const QString &key : file.allKeys())
        if (!file.value(key).isValid())
            ++invalidValues;
    if (invalidValues > invalidTexts)
        return QStringLiteral("it holds a value of an unknown type");
    return QString();
}

} // namespace

Settings::Settings(QWidget *parent) : Applet(parent), ui(new Ui::Settings)
{
    ui->setupUi(this);
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Settings"));
    setWindowTitle(QStringLiteral("Settings"));
    resize(310, 537);
}

Settings::~Settings()
{
    delete ui;
}

QString Settings::filePath() const
{
    return m_filePath.isEmpty() ? settingsFilePath() : m_filePath;
}

void Settings::setFilePath(const QString &path)
{
    m_filePath = path;
}

void Settings::log(const QString &text)
{
    AppletShell::instance()->addLog(LogType::Error, text.toHtmlEscaped());
}

Settings::Kind Settings::kindOf(const QString &key, const QVariant &value)
{
    if (!value.isValid())
        return NoValue;
    // values this program wrote in the same run come from Qt's cache with their types
    switch (value.typeId()) {
    case QMetaType::Bool:
        return Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return Real;
    case QMetaType::QStringList:
        return List;
    case QMetaType::QByteArray:
        return Bytes;
    case QMetaType::QString:
        break;
    default:
        return Other;
    }
    // a directory is text whatever its name looks like
    const QString text = value.toString();
    if (isPathKey(key) || text.trimmed().isEmpty())
        return Text;
    if (text == QLatin1String("true") || text == QLatin1String("false"))
        return Boolean;
    bool ok = false;
    text.toLongLong(&ok);
    if (ok)
        return Integer;
    const double number = QLocale::c().toDouble(text.trimmed(), &ok);
    if (ok && std::isfinite(number))
        return Real;
    return Text;
}

QString Settings::textOf(Kind kind, const QVariant &value)
{
    switch (kind) {
    case NoValue:
        return QString();
    case List:
        return value.toStringList().join(listSeparator);
    case Bytes:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

bool Settings::valueOf(const QString &key, Kind kind, const QString &text, QVariant *result)
{
    bool ok = false;
    switch (kind) {
    case NoValue:
    case Text:
        // an emptied directory entry ends the list the way a missing one does
        if (text.isEmpty() && (kind == NoValue || isPathKey(key)))
            *result = QVariant();
        else
            *result = text;
        return true;
    case Integer: {
        const qlonglong number = text.trimmed().toLongLong(&ok);
        if (ok)
            *result = number;
        return ok;
    }
    case Real: {
        const double number = QLocale::c().toDouble(text.trimmed(), &ok);
        ok = ok && std::isfinite(number);
        if (ok)
            *result = number;
        return ok;
    }
    case Boolean: {
        const QString word = text.trimmed().toLower();
        ok = word == QLatin1String("true") || word == QLatin1String("false");
        if (ok)
            *result = word == QLatin1String("true");
        return ok;
    }
    case List: {
        QStringList items;
        if (!text.trimmed().isEmpty())
            for (const QString &item : text.split(QLatin1Char(',')))
                items.append(item.trimmed());
        *result = items;
        return true;
    }
    case Bytes:
        *result = text.toUtf8();
        return true;
    case Other:
        break;
    }
    return false;
}

bool Settings::init()
{
    // the rows go with the old content widget; their edits must not write back on the way out
    for (const Entry &entry : std::as_const(m_entries))
        entry.edit->disconnect(this);
    m_entries.clear();
    if (QWidget *old = ui->scrollArea->takeWidget())
        delete old;

    // the rows are made in the content widget before it goes into the (visible) scroll area:
    // rows added to a shown list are laid out and shown one at a time, the whole list each time
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);

    const QString path = filePath();
    QSettings file(path, QSettings::IniFormat);
    const QString damage = damageIn(path, file);
    if (!damage.isEmpty())
        log(QStringLiteral("Settings file %1 not editable: %2. The list shows what could be read; "
                           "nothing is written back until the file is mended.")
                    .arg(QDir::toNativeSeparators(path), damage));

    const QStringList keys = file.allKeys();
    for (const QString &key : keys) {
        auto *row = new QWidget(content);
        auto *line = new QHBoxLayout(row);
        column->addWidget(row);
        auto *edit = new QLineEdit(row);
        connect(edit, &QLineEdit::editingFinished, this, &Settings::slot_le_editingFinished);
        auto *label = new QLabel(row);
        line->addWidget(label);
        line->addWidget(edit);

        Entry entry;
        entry.edit = edit;
        entry.value = file.value(key);
        entry.kind = kindOf(key, entry.value);
        entry.shown = textOf(entry.kind, entry.value);
        if (!damage.isEmpty()) {
            edit->setReadOnly(true);
        } else if (entry.kind == Other) {
            // a stored structure has no text form to edit; it is kept as it is
            edit->setReadOnly(true);
            edit->setToolTip(QStringLiteral("%1 value, not editable here")
                                     .arg(QString::fromLatin1(entry.value.typeName())));
        }
        edit->setText(entry.shown);
        label->setText(key);
        m_entries.insert(key, entry);
    }
    column->addStretch();
    ui->scrollArea->setWidget(content);
    return true;
}

void Settings::slot_le_editingFinished()
{
    if (m_entries.isEmpty())
        return;
    const QString path = filePath();
    QSettings file(path, QSettings::IniFormat);
    const QString damage = damageIn(path, file);
    if (!damage.isEmpty()) {
        log(QStringLiteral("Settings not saved to %1: %2")
                    .arg(QDir::toNativeSeparators(path), damage));
        return;
    }
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        Entry &entry = it.value();
        const QString text = entry.edit->text();
        if (text == entry.shown) {
            // what someone else wrote meanwhile stays; only a key that went away comes back
            if (!file.contains(it.key()))
                file.setValue(it.key(), entry.value);
            continue;
        }
        QVariant value;
        if (!valueOf(it.key(), entry.kind, text, &value)) {
            log(QStringLiteral("Setting %1 not changed: \"%2\" is not %3; it keeps %4")
                        .arg(it.key(), text,
                             entry.kind == Boolean           ? QStringLiteral("true or false")
                                     : entry.kind == Integer ? QStringLiteral("a whole number")
                                                             : QStringLiteral("a number"),
                             entry.shown));
            const QSignalBlocker quiet(entry.edit);
            entry.edit->setText(entry.shown);
            continue;
        }
        file.setValue(it.key(), value);
        entry.value = value;
        entry.shown = text;
    }
    file.sync();
    if (file.status() != QSettings::NoError)
        log(QStringLiteral("Settings not saved to %1: it cannot be written")
                    .arg(QDir::toNativeSeparators(path)));
}

QString Settings::value(const QString &key) const
{
    const auto it = m_entries.constFind(key);
    return it == m_entries.constEnd() ? QString() : it->edit->text();
}

QLineEdit *Settings::lineEdit(const QString &key) const
{
    const auto it = m_entries.constFind(key);
    return it == m_entries.constEnd() ? nullptr : it->edit;
}

QVariant Settings::run(const QString &, const QVariant &, const QVariant &, const QVariant &,
                       const QVariant &, const QVariant &)
{
    return false;
}

bool Settings::accessParameter(int, const QString &)
{
    return false;
}

void Settings::showEvent(QShowEvent *event)
{
    Applet::showEvent(event);
    if (!event->spontaneous())
        init();
}
